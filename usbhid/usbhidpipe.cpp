#include "usbhid/usbhidpipe.h"

#include "usbhid/usbhidreport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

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

// The pipes whose read thread was started and not yet stopped, for the exit() hook. Never
// destroyed: the hook and the stopping pipes use it while exit() runs the static destructors.
struct CRunningPipes
{
    std::mutex Lock;
    std::condition_variable Joined;
    std::vector<CUsbHidPipe*> Pipes;
    // The pipe whose thread the hook waits for, without the lock: it must not go meanwhile.
    CUsbHidPipe* pJoining = nullptr;
    bool HookSet = false;
    bool Exiting = false;

    void Remove(CUsbHidPipe* pPipe)
    {
        Pipes.erase(std::remove(Pipes.begin(), Pipes.end(), pPipe), Pipes.end());
    }
};

CRunningPipes& RunningPipes()
{
    static CRunningPipes& Running = *new CRunningPipes;
    return Running;
}

// The pipe whose loop runs on this thread: a read thread that calls exit() cannot wait for
// itself.
thread_local CUsbHidPipe* t_pReadingPipe = nullptr;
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
    {
        // Noted and started in one step: the exit hook either sees the thread or was first,
        // and then no thread starts any more.
        CRunningPipes& Running = RunningPipes();
        std::lock_guard<std::mutex> Lock(Running.Lock);
        if (!Running.Exiting)
        {
            // Registered when the first thread starts, the hook runs before the destructors of
            // every static built until then (Qt's own and the program's); a static pipe built
            // later is destroyed before it and stops its own thread.
            if (!Running.HookSet)
                Running.HookSet = std::atexit(StopReadThreadsAtExit) == 0;
            // A thread that ended on its own was never taken out.
            Running.Remove(this);
            Running.Pipes.push_back(this);
            m_ReadThread.start(QThread::InheritPriority);
            return true;
        }
    }
    StopReadThread();
    return false;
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
    ForgetReadThread();
    if (m_hStopEvent != nullptr)
    {
        CloseHandle(m_hStopEvent);
        m_hStopEvent = nullptr;
    }
    // Stopped, the pipe has no more use for the handler, which may be destroyed before the
    // pipe: a later stop (the destructor's) must not reach it.
    m_pDataHandler = nullptr;
}

void CUsbHidPipe::ForgetReadThread()
{
    CRunningPipes& Running = RunningPipes();
    std::unique_lock<std::mutex> Lock(Running.Lock);
    // exit() on another thread: its hook may still be waiting for this thread, which has ended.
    Running.Joined.wait(Lock, [&] { return Running.pJoining != this; });
    Running.Remove(this);
}

void CUsbHidPipe::StopReadThreadsAtExit()
{
    CRunningPipes& Running = RunningPipes();
    std::unique_lock<std::mutex> Lock(Running.Lock);
    Running.Exiting = true;
    // All told first, so that they end side by side. The handlers are not touched: they may
    // be statics that are already gone, and their threads no longer call them once stopped.
    for (CUsbHidPipe* pPipe : Running.Pipes)
    {
        if (pPipe != t_pReadingPipe)
            SetEvent(pPipe->m_hStopEvent);
    }
    for (;;)
    {
        const auto It = std::find_if(Running.Pipes.begin(), Running.Pipes.end(),
                                     [](CUsbHidPipe* pPipe) { return pPipe != t_pReadingPipe; });
        if (It == Running.Pipes.end())
            break;
        CUsbHidPipe* const pPipe = *It;
        // Waited for without the lock: a handler still running may start or stop a pipe.
        Running.pJoining = pPipe;
        Lock.unlock();
        pPipe->m_ReadThread.wait();
        Lock.lock();
        Running.pJoining = nullptr;
        Running.Remove(pPipe);
        Running.Joined.notify_all();
    }
}

void CUsbHidPipe::ReadLoop()
{
    t_pReadingPipe = this;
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
