// Second process of the pipe exit test: two pipes take a stream of input reports from two
// virtual devices when exit() is called, from the main thread ("main"), from a thread of its
// own ("other") or from the first pipe's read thread, in its data handler ("reader"). A hook
// registered before the pipes start runs after everything registered later and before the
// static destructors of what was built before it. The exit status tells what it saw: 0 when
// no read thread but the exiting one still ran, 3 when one did, 2 when the setup failed.
#include "platform/testswitches.h"
#include "tests/usbhid/usbhidtestsupport.h"
#include "usbhid/usbhidpipe.h"

#include <QThread>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace usbhidtest;

namespace
{
constexpr int PipeCount = 2;
constexpr unsigned ReportsBeforeExit = 20;

bool AllRead();

// Notes its read thread; the one told to exits from there once every pipe has had its reports.
class CExitingHandler : public CUsbHidPipeDataHandler
{
public:
    bool OnData(CUsbHidReport&) override
    {
        m_pThread = QThread::currentThread();
        ++m_Count;
        if (m_ExitsHere && AllRead())
            std::exit(0);
        return true;
    }

    std::atomic<QThread*> m_pThread{nullptr};
    std::atomic<unsigned> m_Count{0};
    bool m_ExitsHere = false;
};

// Built once and never destroyed: the hooks and the threads still use them during exit().
CExitingHandler* const g_pHandlers = new CExitingHandler[PipeCount];

bool AllRead()
{
    for (int i = 0; i < PipeCount; ++i)
    {
        if (g_pHandlers[i].m_Count < ReportsBeforeExit)
            return false;
    }
    return true;
}

void CheckReadThreadsEnded()
{
    for (int i = 0; i < PipeCount; ++i)
    {
        const CExitingHandler& Handler = g_pHandlers[i];
        if (!Handler.m_ExitsHere && Handler.m_pThread.load()->isRunning())
            _exit(3);
    }
}

// Parks the calling thread until the process ends, which exit() on another thread does.
void WaitForever()
{
    for (;;)
        pause();
}
} // namespace

int main(int argc, char** argv)
{
    const char* pFrom = argc > 1 ? argv[1] : "";
    const bool FromMain = std::strcmp(pFrom, "main") == 0;
    const bool FromOther = std::strcmp(pFrom, "other") == 0;
    g_pHandlers[0].m_ExitsHere = std::strcmp(pFrom, "reader") == 0;
    if (!FromMain && !FromOther && !g_pHandlers[0].m_ExitsHere)
        return 2;
    platform::SetRealDevicesEnabled(false);
    std::atexit(CheckReadThreadsEnded);

    // Open and reading when exit() comes, as in a window whose display connection broke.
    auto* pDevices = new std::unique_ptr<platform::CVirtualHid>[PipeCount];
    for (int i = 0; i < PipeCount; ++i)
    {
        pDevices[i] = MakeDevice(Setup());
        auto* pPipe = new CUsbHidPipe;
        if (!OpenOn(*pPipe, *pDevices[i]))
            return 2;
        g_pHandlers[i].SetPipe(pPipe);
        if (!g_pHandlers[i].Start())
            return 2;
    }
    std::thread([pDevices] {
        for (BYTE Value = 0;; ++Value)
        {
            for (int i = 0; i < PipeCount; ++i)
                pDevices[i]->PushInputReport(Filled(Value));
            std::this_thread::yield();
        }
    }).detach();

    if (FromOther)
    {
        std::thread([] {
            while (!AllRead())
                std::this_thread::yield();
            std::exit(0);
        }).detach();
    }
    if (!FromMain)
        WaitForever();
    while (!AllRead())
        std::this_thread::yield();
    std::exit(0);
}
