#include "usbhid/usbhidpipe.h"

#include "usbhid/usbhidreport.h"

#include <cstring>

namespace
{
// One read of the loop. The OVERLAPPED comes first, so that the completion routine finds the
// flag that tells the loop this read has ended.
struct CPipeRead
{
    OVERLAPPED Overlapped;
    bool Completed;
};

void WINAPI OnReadCompleted(DWORD /*ErrorCode*/, DWORD /*Transferred*/, LPOVERLAPPED pOverlapped)
{
    reinterpret_cast<CPipeRead*>(pOverlapped)->Completed = true;
}
}

CUsbHidPipe::~CUsbHidPipe()
{
    StopReadThread();
}

bool CUsbHidPipe::StartReadThread(CUsbHidPipeDataHandler* pDataHandler)
{
    if (m_ReadThread.isRunning() || pDataHandler == nullptr)
        return false;
    m_pDataHandler = pDataHandler;
    // A thread that ended on its own left its stop event behind.
    if (m_hStopEvent != nullptr)
        CloseHandle(m_hStopEvent);
    m_hStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_ReadThread.SetPipe(this);
    if (m_hStopEvent == nullptr)
    {
        StopReadThread();
        return false;
    }
    m_hThreadRead = m_hRead;
    m_ThreadInputLength = PrepareInputReport(nullptr);
    m_ReadThread.start(QThread::InheritPriority);
    return true;
}

void CUsbHidPipe::StopReadThread()
{
    // A handler that has since been attached to another pipe keeps that pipe.
    if (m_pDataHandler != nullptr && m_pDataHandler->GetPipe() == this)
        m_pDataHandler->ClearPipe();
    if (m_ReadThread.isRunning())
    {
        SetEvent(m_hStopEvent);
        m_ReadThread.wait();
    }
    if (m_hStopEvent != nullptr)
    {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
    // Stopped, the pipe has no more use for the handler, which may be destroyed before the
    // pipe: a later stop (the destructor's) must not reach it.
    m_pDataHandler = nullptr;
}

void CUsbHidPipe::ReadLoop()
{
    CUsbHidReport Report;
    Report.Resize(m_ThreadInputLength);
    CPipeRead Read;
    std::memset(&Read, 0, sizeof(Read));

    bool Pending = false;
    for (;;)
    {
        Read.Completed = false;
        Pending = ReadFileEx(m_hThreadRead, Report.GetBuffer(), m_ThreadInputLength,
                             &Read.Overlapped, OnReadCompleted)
                  != FALSE;
        // A read that cannot be issued leaves the thread waiting for its stop signal alone.
        DWORD Wait;
        do
            Wait = WaitForSingleObjectEx(m_hStopEvent, INFINITE, TRUE);
        while (Wait == WAIT_IO_COMPLETION && !(Pending && Read.Completed));
        if (Wait != WAIT_IO_COMPLETION)
            break;

        Pending = false;
        DWORD Count = 0;
        GetOverlappedResult(m_hThreadRead, &Read.Overlapped, &Count, TRUE);
        if (Count != 0 && m_pDataHandler != nullptr)
            m_pDataHandler->OnData(Report);
    }

    if (Pending && !Read.Completed)
    {
        // The report and the record stay alive until the cancelled read has ended, which is
        // when its completion routine runs in an alertable wait.
        CancelIo(m_hThreadRead);
        while (!Read.Completed)
        {
            if (WaitForSingleObjectEx(m_hStopEvent, INFINITE, TRUE) == WAIT_FAILED)
                break;
        }
    }
}
