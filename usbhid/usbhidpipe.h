#pragma once

#include "usbhid/usbhid.h"
#include "usbhid/usbhidpipedatahandler.h"
#include "usbhid/usbhidpipereadthread.h"

// A HID interface with a read thread that hands every input report to a data handler.
class CUsbHidPipe : public CUsbHid
{
public:
    CUsbHidPipe() = default;
    // Stops and joins the read thread before the interface's handles are closed.
    ~CUsbHidPipe() override;

    // False when the thread already runs, no handler is given, the stop event cannot be made
    // or exit() has begun.
    bool StartReadThread(CUsbHidPipeDataHandler* pDataHandler);
    // Clears the handler's pipe pointer, ends and joins the thread, and forgets the handler.
    void StopReadThread();

    // The thread body; runs on the read thread.
    void ReadLoop();

private:
    // exit() hook: ends and joins every read thread but the caller's, before the destructors
    // of the statics built before it run. Leaves the handlers alone, which may be gone.
    static void StopReadThreadsAtExit();
    // Takes the pipe out of the running ones once its thread has ended.
    void ForgetReadThread();

    CUsbHidPipeReadThread m_ReadThread;
    CUsbHidPipeDataHandler* m_pDataHandler = nullptr;
    HANDLE m_hStopEvent = nullptr;
    // What the thread reads from, fixed when it starts: the owner may close the interface
    // while the thread runs.
    HANDLE m_hThreadRead = INVALID_HANDLE_VALUE;
    uint16_t m_ThreadInputLength = 0;
};
