// Device files: CreateFileA, ReadFile, WriteFile, ReadFileEx, GetOverlappedResult, CancelIo.

#include "platform/internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace platform
{
namespace detail
{

// m_Stop is set under the lock, and the eventfd write then wakes the worker's poll. The join comes
// before the descriptors are closed, so the worker never sees them closed.
CFile::~CFile()
{
    // Only a file dropped without CloseHandle gets here with its worker running.
    if (m_Worker.joinable())
    {
        {
            CLock Lock;
            m_Stop = true;
        }
        // An eventfd write takes an 8-byte counter increment.
        const std::uint64_t One = 1;
        ssize_t Ignored = write(m_WakeFd, &One, sizeof(One));
        (void)Ignored;
        m_Worker.join();
    }
    if (m_Fd >= 0)
        close(m_Fd);
    if (m_WakeFd >= 0)
        close(m_WakeFd);
}

// The file is marked dead before its pending operations are failed. It leaves the device's list
// before CloseFile, so ShareAllows and DeviceGone no longer see it; the hidraw CloseFile may
// release Lock while it joins the worker.
void CloseFileObject(CLock& Lock, const std::shared_ptr<CFile>& pFile)
{
    pFile->m_Dead = true;
    FailPending(*pFile, ERROR_OPERATION_ABORTED);
    if (auto pDevice = pFile->m_pDevice)
    {
        auto& Files = pDevice->m_Files;
        Files.erase(std::remove(Files.begin(), Files.end(), pFile.get()), Files.end());
        pDevice->CloseFile(Lock, *pFile);
    }
}

namespace
{

// The literal is the four characters \\?\. Such paths are looked up among registered devices, and
// every other path goes through OpenRealPath.
bool IsVirtualPath(const char* pPath)
{
    return std::strncmp(pPath, "\\\\?\\", 4) == 0;
}

// Sharing as Windows checks it: every open handle must allow the new access and the new share
// mode must allow every open handle's access.
bool ShareAllows(const CDevice& Device, DWORD Access, DWORD Share)
{
    // With one handle holding read access and FILE_SHARE_READ only, a new open for writing fails
    // the second test. An open with access 0 passes the first two tests and only has to share what
    // the others use.
    for (const CFile* pOther : Device.m_Files)
    {
        if (pOther->m_Dead)
            continue; // handles from before an unplug belong to the old device
        if ((Access & GENERIC_READ) && !(pOther->m_Share & FILE_SHARE_READ))
            return false;
        if ((Access & GENERIC_WRITE) && !(pOther->m_Share & FILE_SHARE_WRITE))
            return false;
        if ((pOther->m_Access & GENERIC_READ) && !(Share & FILE_SHARE_READ))
            return false;
        if ((pOther->m_Access & GENERIC_WRITE) && !(Share & FILE_SHARE_WRITE))
            return false;
    }
    return true;
}

// Common checks of ReadFile / WriteFile / ReadFileEx; g_Lock held. Null with the error set.
std::shared_ptr<CFile> CheckTransfer(HANDLE hFile, bool Read, LPCVOID pBuffer, DWORD Length)
{
    // The order of these checks decides which error is set: handle, access, presence, report
    // length, buffer size, then the buffer pointer. With an input report of 65 bytes, a 64-byte
    // read fails with ERROR_INVALID_USER_BUFFER and a 100-byte read passes; a write must be
    // exactly the output length.
    auto pFile = FindAs<CFile>(hFile, EKind::File);
    if (!pFile)
    {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!(pFile->m_Access & (Read ? GENERIC_READ : GENERIC_WRITE)))
    {
        SetError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (pFile->m_Dead || !pFile->m_pDevice || !pFile->m_pDevice->m_Present)
    {
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    const HIDP_CAPS& Caps = pFile->m_pDevice->m_Caps;
    const DWORD ReportLength = Read ? Caps.InputReportByteLength : Caps.OutputReportByteLength;
    // A length of 0 means the device has no reports of that direction.
    if (ReportLength == 0)
    {
        SetError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    // Reads take a buffer of at least one report, writes exactly one report.
    if (Read ? Length < ReportLength : Length != ReportLength)
    {
        SetError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    if (!pBuffer)
    {
        SetError(ERROR_NOACCESS);
        return nullptr;
    }
    return pFile;
}

// A synchronous handle waits on g_IoDone until the operation is done. An overlapped handle gets
// ERROR_IO_PENDING unless it has already finished, and then it is reported at once. The byte count
// is stored even when the operation failed.
BOOL Finish(CLock& Lock, const COpPtr& pOp, bool Overlapped, LPDWORD pTransferred)
{
    if (!Overlapped)
    {
        Lock.Wait(g_IoDone, [&] { return pOp->Done; });
    }
    else if (!pOp->Done)
    {
        SetError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (pTransferred)
        *pTransferred = pOp->Bytes;
    if (pOp->Error != ERROR_SUCCESS)
    {
        SetError(pOp->Error);
        return FALSE;
    }
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL Transfer(HANDLE hFile, bool Read, LPVOID pBuffer, DWORD Length, LPDWORD pTransferred,
              LPOVERLAPPED pOverlapped, LPOVERLAPPED_COMPLETION_ROUTINE pRoutine, bool Ex)
{
    CLock Lock;
    auto pFile = CheckTransfer(hFile, Read, pBuffer, Length);
    if (!pFile)
        return FALSE;
    // An overlapped handle needs an OVERLAPPED record, and ReadFileEx needs an overlapped handle.
    if ((Ex || pFile->m_Overlapped) && !pOverlapped)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Ex && !pFile->m_Overlapped)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Runs before anything is queued, so a failure here, such as a worker that cannot start,
    // leaves no operation pending.
    const DWORD Error = pFile->m_pDevice->PrepareIo(*pFile);
    if (Error != ERROR_SUCCESS)
    {
        SetError(Error);
        return FALSE;
    }
    std::shared_ptr<CEvent> pEvent;
    // Only overlapped ReadFile and WriteFile use the event; ReadFileEx ignores hEvent.
    if (pFile->m_Overlapped && !Ex && pOverlapped->hEvent)
    {
        pEvent = FindAs<CEvent>(pOverlapped->hEvent, EKind::Event);
        if (!pEvent)
        {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        pEvent->m_Signalled = false; // the system resets the event when it takes the request
    }
    auto pOp = std::make_shared<COp>();
    pOp->pFile = pFile.get();
    pOp->Read = Read;
    // A read always asks for one full input report: a 100-byte buffer for a 65-byte report gives
    // Length 65. Writes copy the caller's data now, while reads keep the caller's pointer until
    // they complete.
    pOp->Length = Read ? pFile->m_pDevice->m_Caps.InputReportByteLength : Length;
    if (Read)
        pOp->pBuffer = static_cast<BYTE*>(pBuffer);
    else
        pOp->Data.assign(static_cast<const BYTE*>(pBuffer),
                         static_cast<const BYTE*>(pBuffer) + Length);
    pOp->pIssuer = ThisThread();
    if (pFile->m_Overlapped)
    {
        pOp->pOverlapped = pOverlapped;
        pOp->pEvent = pEvent;
        pOp->pRoutine = pRoutine;
        // GetOverlappedResult waits for Internal to leave STATUS_PENDING.
        pOverlapped->Internal = STATUS_PENDING;
        pOverlapped->InternalHigh = 0;
    }
    if (pTransferred)
        *pTransferred = 0;
    (Read ? pFile->m_Reads : pFile->m_Writes).push_back(pOp);
    if (Read)
        pFile->m_pDevice->StartRead(*pFile, pOp);
    else
        pFile->m_pDevice->StartWrite(*pFile, pOp);
    // ReadFileEx reports success even when the read has already completed.
    if (Ex)
    {
        SetError(
            ERROR_SUCCESS); // the routine runs in an alertable wait, also after a quick completion
        return TRUE;
    }
    return Finish(Lock, pOp, pFile->m_Overlapped, pTransferred);
}

} // namespace
} // namespace detail
} // namespace platform

using namespace platform::detail;

// OpenRealPath runs the scan, which takes CLock itself, so it is called before this function takes
// the lock.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE)
{
    if (!lpFileName || !*lpFileName)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING)
    {
        SetError(ERROR_ACCESS_DENIED); // devices cannot be created or truncated
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<CDevice> pDevice;
    if (!IsVirtualPath(lpFileName))
        pDevice = OpenRealPath(lpFileName);
    CLock Lock;
    if (IsVirtualPath(lpFileName))
        pDevice = FindDevicePath(lpFileName);
    if (!pDevice || !pDevice->m_Present)
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only the read and write bits are kept; access 0 opens the device without reading or writing
    // it, and that is the only kind of open an m_Access0Only device accepts.
    const DWORD Access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
    if (pDevice->m_Access0Only && Access != 0)
    {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!ShareAllows(*pDevice, Access, dwShareMode))
    {
        SetError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    auto pFile = std::make_shared<CFile>();
    pFile->m_pDevice = pDevice;
    pFile->m_Access = Access;
    pFile->m_Share = dwShareMode;
    pFile->m_Overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    // The file joins m_Files only after OpenFile succeeds, so ShareAllows and DeviceGone see only
    // opened files; on failure the object is simply dropped.
    const DWORD Error = pDevice->OpenFile(*pFile);
    if (Error != ERROR_SUCCESS)
    {
        SetError(Error);
        return INVALID_HANDLE_VALUE;
    }
    pDevice->m_Files.push_back(pFile.get());
    HANDLE Handle = AddHandle(pFile);
    SetError(ERROR_SUCCESS);
    return Handle;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    return Transfer(hFile, true, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                    nullptr, false);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    return Transfer(hFile, false, const_cast<LPVOID>(lpBuffer), nNumberOfBytesToWrite,
                    lpNumberOfBytesWritten, lpOverlapped, nullptr, false);
}

BOOL ReadFileEx(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                LPOVERLAPPED lpOverlapped, LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine)
{
    return Transfer(hFile, true, lpBuffer, nNumberOfBytesToRead, nullptr, lpOverlapped,
                    lpCompletionRoutine, true);
}

// The handle is checked only while the record is pending. A finished record is reported from its
// Internal and InternalHigh fields, with the error taken from the status.
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait)
{
    if (!lpOverlapped)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CLock Lock;
    if (lpOverlapped->Internal == STATUS_PENDING)
    {
        if (!FindAs<CFile>(hFile, EKind::File))
        {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!bWait)
        {
            SetError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        // Every operation ends (completion, CancelIo, CloseHandle, unplug or the issuing thread's
        // exit), so this returns. Windows waits on the record's event here: an auto-reset event
        // is taken by the wait.
        Lock.Wait(g_IoDone, [&] { return lpOverlapped->Internal != STATUS_PENDING; });
        // After the wait, an auto-reset event named by the record is cleared.
        if (auto pEvent = FindAs<CEvent>(lpOverlapped->hEvent, EKind::Event))
            if (!pEvent->m_Manual)
                pEvent->m_Signalled = false;
    }
    if (lpNumberOfBytesTransferred)
        *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    const DWORD Error = ErrorFromStatus(lpOverlapped->Internal);
    SetError(Error);
    return Error == ERROR_SUCCESS ? TRUE : FALSE;
}

// Passes the calling thread to FailPending with ERROR_OPERATION_ABORTED.
BOOL CancelIo(HANDLE hFile)
{
    CLock Lock;
    auto pFile = FindAs<CFile>(hFile, EKind::File);
    if (!pFile)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FailPending(*pFile, ERROR_OPERATION_ABORTED, ThisThread().get());
    SetError(ERROR_SUCCESS);
    return TRUE;
}
