/*
 * Holds a pipe pointer it does not own, which the pipe clears when it stops; Start hands this
 * handler to that pipe's read thread.
 */
#include "usbhid/usbhidpipedatahandler.h"

#include "usbhid/usbhidpipe.h"

void CUsbHidPipeDataHandler::SetPipe(CUsbHidPipe* pPipe)
{
    m_pPipe = pPipe;
}

CUsbHidPipe* CUsbHidPipeDataHandler::GetPipe() const
{
    return m_pPipe;
}

void CUsbHidPipeDataHandler::ClearPipe()
{
    m_pPipe = nullptr;
}

bool CUsbHidPipeDataHandler::Start()
{
    if (m_pPipe == nullptr)
        return false;
    return m_pPipe->StartReadThread(this);
}
