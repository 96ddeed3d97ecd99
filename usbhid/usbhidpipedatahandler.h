#pragma once

class CUsbHidPipe;
class CUsbHidReport;

// Receiver of a pipe's input reports. OnData runs on the pipe's read thread, for every report
// with data, and gets the thread's own report object: copy what you keep before returning.
class CUsbHidPipeDataHandler
{
public:
    CUsbHidPipeDataHandler() = default;
    CUsbHidPipeDataHandler(const CUsbHidPipeDataHandler&) = delete;
    CUsbHidPipeDataHandler& operator=(const CUsbHidPipeDataHandler&) = delete;
    // Does not stop the pipe: the owner stops or destroys the pipe first.
    virtual ~CUsbHidPipeDataHandler() = default;

    virtual bool OnData(CUsbHidReport& Report) = 0;

    void SetPipe(CUsbHidPipe* pPipe);
    CUsbHidPipe* GetPipe() const;
    // Called by the pipe when it stops (on the owner's thread).
    void ClearPipe();
    // Starts the stored pipe's read thread with this handler; false without a pipe.
    bool Start();

private:
    CUsbHidPipe* m_pPipe = nullptr;
};
