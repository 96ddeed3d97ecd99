#pragma once

#include <QThread>

class CUsbHidPipe;

// The thread that runs one pipe's read loop.
class CUsbHidPipeReadThread : public QThread
{
    Q_OBJECT

public:
    CUsbHidPipeReadThread() = default;

    void SetPipe(CUsbHidPipe* pPipe);

protected:
    void run() override;

private:
    CUsbHidPipe* m_pPipe = nullptr;
};
