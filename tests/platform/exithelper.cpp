// Second process of the exit test: a read thread, built as the device layer builds its own,
// takes a steady stream of replies from a virtual device while the main thread calls exit().
// The exit status tells whether the process ended cleanly.
#include "platform/testswitches.h"
#include "platform/virtualhid.h"
#include "platform/win32.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
struct CRead
{
    OVERLAPPED Overlapped;
    bool Completed;
};

void WINAPI OnRead(DWORD, DWORD, LPOVERLAPPED pOverlapped)
{
    reinterpret_cast<CRead*>(pOverlapped)->Completed = true;
}

HANDLE Open(const std::string& Path)
{
    return CreateFileA(Path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Sends a request, waits alertably for the reply, and starts over, until the stop event.
void ReadLoop(HANDLE Read, HANDLE Write, HANDLE Stop, std::atomic<unsigned>& Replies)
{
    std::vector<BYTE> Request(65, 0x41), Reply(65);
    Request[0] = 0;
    HANDLE Sent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CRead Pending = {};
    for (;;)
    {
        Pending.Completed = false;
        if (!ReadFileEx(Read, Reply.data(), 65, &Pending.Overlapped, OnRead))
            return;
        OVERLAPPED Out = {};
        Out.hEvent = Sent;
        DWORD Done = 0;
        if (!WriteFile(Write, Request.data(), 65, nullptr, &Out)
            && GetLastError() != ERROR_IO_PENDING)
            return;
        GetOverlappedResult(Write, &Out, &Done, TRUE);
        DWORD Wait;
        do
            Wait = WaitForSingleObjectEx(Stop, INFINITE, TRUE);
        while (Wait == WAIT_IO_COMPLETION && !Pending.Completed);
        if (Wait != WAIT_IO_COMPLETION)
            return;
        ++Replies;
    }
}
} // namespace

int main()
{
    platform::SetRealDevicesEnabled(false);
    platform::CVirtualHidSetup Setup;
    Setup.Strings = {{1, "Maker"}, {2, "Limiter"}, {3, "SN0001"}};
    // Open when exit() comes, as in a window whose display connection broke.
    auto* pDevice = new platform::CVirtualHid(Setup);
    pDevice->SetOutputHandler(
        [pDevice](const std::vector<BYTE>& Out) { pDevice->PushInputReport(Out); });
    const HANDLE Read = Open(pDevice->Path());
    const HANDLE Write = Open(pDevice->Path());
    const HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (Read == INVALID_HANDLE_VALUE || Write == INVALID_HANDLE_VALUE || !Stop)
        return 2;
    auto* pReplies = new std::atomic<unsigned>(0);
    std::thread(ReadLoop, Read, Write, Stop, std::ref(*pReplies)).detach();
    while (pReplies->load() < 20)
        std::this_thread::yield();
    std::exit(0);
}
