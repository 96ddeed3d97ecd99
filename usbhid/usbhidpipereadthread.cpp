/*
 * Runs the stored pipe's read loop on this thread; without a pipe set, the thread ends at once.
 */
#include "usbhid/usbhidpipereadthread.h"

#include "usbhid/usbhidpipe.h"

void CUsbHidPipeReadThread::SetPipe(CUsbHidPipe* pPipe)
{
    m_pPipe = pPipe;
}

void CUsbHidPipeReadThread::run()
{
    if (m_pPipe != nullptr)
        m_pPipe->ReadLoop();
}
