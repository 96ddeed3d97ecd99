// Handles, last error, events, waits and completion routines.

#include "platform/internal.h"

#include <algorithm>
#include <unordered_map>

namespace platform
{
namespace detail
{

namespace
{
CLasting<std::mutex> g_LockStore;
CLasting<std::condition_variable> g_IoDoneStore;
} // namespace
// Every CLock takes g_Lock, so all functions here that make a CLock are serialized with one
// another.
std::mutex& g_Lock = g_LockStore.Value;
std::condition_variable& g_IoDone = g_IoDoneStore.Value;

namespace
{
// The lock this thread holds, if any: where WakeLater finds the wake-ups it owes.
thread_local CLock* t_pHeld = nullptr;
} // namespace

// Records itself as this thread's held lock, so WakeLater calls made while it is held are queued
// on it rather than sent.
CLock::CLock()
    : std::unique_lock<std::mutex>(g_Lock)
{
    t_pHeld = this;
}

// Goes through CLock::unlock, so owed wake-ups are also sent when the lock ends by leaving scope.
CLock::~CLock()
{
    if (owns_lock())
        unlock();
}

void CLock::lock()
{
    std::unique_lock<std::mutex>::lock();
    t_pHeld = this;
}

// t_pHeld is cleared before the mutex is released and the owed wakes are sent only afterwards, so
// a woken thread finds the lock free.
void CLock::unlock()
{
    t_pHeld = nullptr;
    std::unique_lock<std::mutex>::unlock();
    SendOwed();
}

// An entry holds either a parker or a condition variable. The shared pointer moved along with a
// parker keeps its owner alive until after Unpark.
void CLock::SendOwed()
{
    if (m_OwedCount == 0)
        return;
    // Taken out first: dropping what was kept may take the lock again (a device's last handle).
    COwed Owed[MaxOwed];
    const int Count = m_OwedCount;
    for (int i = 0; i < Count; ++i)
        Owed[i] = std::move(m_Owed[i]);
    m_OwedCount = 0;
    for (int i = 0; i < Count; ++i)
    {
        if (Owed[i].pParker)
            Owed[i].pParker->Unpark();
        else
            Owed[i].pCv->notify_all();
    }
}

// Releasing through unlock sends the owed wakes before this thread sleeps, so they are not held
// back while it is parked.
void CLock::Park(CParker& Parker)
{
    unlock();
    Parker.Park();
    lock();
}

void CLock::ParkUntil(CParker& Parker, Clock::time_point Deadline)
{
    unlock();
    Parker.ParkUntil(Deadline);
    lock();
}

void CLock::Wait(std::condition_variable& Cv)
{
    if (m_OwedCount > 0)
    {
        unlock(); // the wait would release the lock without sending them
        lock();
        return;
    }
    // Cv.wait releases the mutex through the base class, so this CLock is not held during the
    // wait; t_pHeld is cleared for that time and restored once the wait takes the mutex back.
    t_pHeld = nullptr;
    Cv.wait(*this);
    t_pHeld = this;
}

// A wake for the same parker or condition variable is kept only once. False only when MaxOwed
// entries are already queued, and the caller then wakes at once.
bool CLock::Owe(COwed Wake)
{
    for (int i = 0; i < m_OwedCount; ++i)
        if (m_Owed[i].pParker == Wake.pParker && m_Owed[i].pCv == Wake.pCv)
            return true;
    if (m_OwedCount == MaxOwed)
        return false;
    m_Owed[m_OwedCount++] = std::move(Wake);
    return true;
}

// When this thread holds no CLock, nothing can defer the wake, so it goes out directly.
void WakeLater(CParker& Parker, std::shared_ptr<const void> pKeep)
{
    if (!t_pHeld || !t_pHeld->Owe({&Parker, nullptr, std::move(pKeep)}))
        Parker.Unpark(); // at once: early is never lost
}

void WakeLater(std::condition_variable& Cv)
{
    if (!t_pHeld || !t_pHeld->Owe({nullptr, &Cv, nullptr}))
        Cv.notify_all();
}

namespace
{

// Per thread, as GetLastError is on Windows.
thread_local DWORD t_LastError = 0;

std::unordered_map<std::uintptr_t, std::shared_ptr<CObject>>& Handles()
{
    static CLasting<std::unordered_map<std::uintptr_t, std::shared_ptr<CObject>>> Table;
    return Table.Value;
}
// Handle values are never reused, so a closed handle stays invalid for good.
std::uintptr_t g_NextHandle = 0x1000;

struct CStatusPair
{
    DWORD Error;
    ULONG_PTR Status;
};
// Both directions search this table linearly and stop at the first match, so each error and each
// status should appear only once.
const CStatusPair StatusTable[] = {
    {ERROR_SUCCESS, 0},
    {ERROR_OPERATION_ABORTED, 0xC0000120u},
    {ERROR_DEVICE_NOT_CONNECTED, 0xC000009Du},
    {ERROR_GEN_FAILURE, 0xC0000001u},
    {ERROR_INVALID_USER_BUFFER, 0xC0000206u},
    {ERROR_ACCESS_DENIED, 0xC0000022u},
    {ERROR_INVALID_PARAMETER, 0xC000000Du},
    {ERROR_INVALID_HANDLE, 0xC0000008u},
};

// The lock is released around each routine so that it can call back into these functions. The
// queue is checked again after each one, so routines queued in the meantime also run.
void RunApcs(CLock& Lock, CThreadState& State)
{
    while (!State.Apcs.empty())
    {
        CApc Apc = State.Apcs.front();
        State.Apcs.pop_front();
        Lock.unlock();
        if (Apc.pRoutine)
            Apc.pRoutine(Apc.Error, Apc.Bytes, Apc.pOverlapped);
        Lock.lock();
    }
}

// Common wait: on an object (or none, for SleepEx), optionally alertable.
DWORD Wait(const std::shared_ptr<CWaitable>& pObject, DWORD Milliseconds, bool Alertable,
           CLock& Lock)
{
    auto pSelf = ThisThread();
    const bool Forever = Milliseconds == INFINITE;
    // For INFINITE the deadline is computed but never used.
    const auto Deadline = Clock::now() + std::chrono::milliseconds(Forever ? 0 : Milliseconds);
    for (;;)
    {
        // The object is tried first on every pass, so a signalled object wins over pending
        // completion routines.
        if (pObject && pObject->TryTake())
            return WAIT_OBJECT_0;
        if (Alertable && !pSelf->Apcs.empty())
        {
            RunApcs(Lock, *pSelf);
            return WAIT_IO_COMPLETION;
        }
        if (!Forever && Clock::now() >= Deadline)
            return WAIT_TIMEOUT;
        // The thread registers as a waiter so WakeWaiters can unpark it, and removes itself after
        // every wake. A wake that finds the object already taken just loops and parks again.
        if (pObject)
            pObject->m_Waiters.push_back(pSelf.get());
        if (Forever)
            Lock.Park(pSelf->Wake);
        else
            Lock.ParkUntil(pSelf->Wake, Deadline);
        if (pObject)
        {
            auto& W = pObject->m_Waiters;
            W.erase(std::find(W.begin(), W.end(), pSelf.get()));
        }
    }
}

} // namespace

void SetError(DWORD Error)
{
    t_LastError = Error;
}

namespace
{
// As on Windows, a thread's pending I/O is cancelled when the thread exits, so that no later
// completion writes into the buffers of a thread that is gone.
struct CThreadHolder
{
    std::shared_ptr<CThreadState> pState = std::make_shared<CThreadState>();
    ~CThreadHolder() { CancelThreadIo(pState.get()); }
};
} // namespace

// Created on the thread's first call. The state is shared, so an operation that holds it as
// pIssuer keeps it alive.
std::shared_ptr<CThreadState> ThisThread()
{
    thread_local CThreadHolder Holder;
    return Holder.pState;
}

// Each waiter calls TryTake again once woken, so with an auto-reset event only the first one
// returns WAIT_OBJECT_0 and the rest park again.
void CWaitable::WakeWaiters()
{
    for (CThreadState* pWaiter : m_Waiters)
        WakeLater(pWaiter->Wake, pWaiter->shared_from_this());
}

// A manual-reset event stays signalled for every waiter; an auto-reset one is cleared by the first
// successful take.
bool CEvent::TryTake()
{
    if (!m_Signalled)
        return false;
    if (!m_Manual)
        m_Signalled = false;
    return true;
}

void CEvent::Set()
{
    m_Signalled = true;
    WakeWaiters();
}

HANDLE AddHandle(std::shared_ptr<CObject> pObject)
{
    const std::uintptr_t Value = g_NextHandle;
    // Values step by 4 from 0x1000: 0x1000, 0x1004, 0x1008.
    g_NextHandle += 4;
    Handles().emplace(Value, std::move(pObject));
    return reinterpret_cast<HANDLE>(Value);
}

std::shared_ptr<CObject> FindHandle(HANDLE Handle)
{
    auto It = Handles().find(reinterpret_cast<std::uintptr_t>(Handle));
    return It == Handles().end() ? nullptr : It->second;
}

// Removes the entry and hands its object back, so the caller decides where the last reference is
// dropped.
std::shared_ptr<CObject> TakeHandle(HANDLE Handle)
{
    auto It = Handles().find(reinterpret_cast<std::uintptr_t>(Handle));
    if (It == Handles().end())
        return nullptr;
    auto pObject = std::move(It->second);
    Handles().erase(It);
    return pObject;
}

ULONG_PTR StatusFromError(DWORD Error)
{
    for (const auto& Pair : StatusTable)
        if (Pair.Error == Error)
            return Pair.Status;
    // An error that is not in the table is packed into the low 16 bits: 1234 (0x4D2) becomes
    // 0xE00004D2, and ErrorFromStatus unpacks it again. Higher bits do not survive the round trip.
    return 0xE0000000u | (Error & 0xFFFFu);
}

DWORD ErrorFromStatus(ULONG_PTR Status)
{
    for (const auto& Pair : StatusTable)
        if (Pair.Status == Status)
            return Pair.Error;
    // Any other status reads as ERROR_GEN_FAILURE.
    if ((Status & 0xFFFF0000u) == 0xE0000000u)
        return static_cast<DWORD>(Status & 0xFFFFu);
    return ERROR_GEN_FAILURE;
}

// Done makes a second completion a no-op, for example when a cancel comes after the data.
void Complete(const COpPtr& pOp, DWORD Error, const BYTE* pData, DWORD Size)
{
    if (pOp->Done)
        return;
    pOp->Done = true;
    pOp->Error = Error;
    if (Error == ERROR_SUCCESS)
    {
        if (pOp->Read)
        {
            // A read copies no more than the caller's Length: a 10-byte report into an 8-byte
            // buffer gives Bytes 8. On failure, Bytes stays as it was.
            Size = std::min(Size, pOp->Length);
            if (Size > 0)
                std::copy(pData, pData + Size, pOp->pBuffer);
            pOp->Bytes = Size;
        }
        else
        {
            // A write reports all of its data as written.
            pOp->Bytes = static_cast<DWORD>(pOp->Data.size());
        }
    }
    if (CFile* pFile = pOp->pFile)
    {
        auto& List = pOp->Read ? pFile->m_Reads : pFile->m_Writes;
        auto It = std::find(List.begin(), List.end(), pOp);
        if (It != List.end())
            List.erase(It);
    }
    if (pOp->pOverlapped)
    {
        pOp->pOverlapped->InternalHigh = pOp->Bytes;
        pOp->pOverlapped->Internal = StatusFromError(Error);
    }
    if (pOp->pEvent)
        pOp->pEvent->Set();
    // A completion routine is queued on the issuing thread and runs only from that thread's
    // alertable wait.
    if (pOp->pRoutine && pOp->pIssuer)
    {
        pOp->pIssuer->Apcs.push_back({pOp->pRoutine, Error, pOp->Bytes, pOp->pOverlapped});
        WakeLater(pOp->pIssuer->Wake, pOp->pIssuer);
    }
    // g_IoDone is woken on every completion, whatever the operation.
    WakeLater(g_IoDone);
}

// The operations are copied first because Complete erases each one from the file's lists, which
// would otherwise be changing during the loop.
void FailPending(CFile& File, DWORD Error, const CThreadState* pOnlyIssuer)
{
    std::vector<COpPtr> Ops;
    for (auto* pList : {&File.m_Reads, &File.m_Writes})
        for (const auto& pOp : *pList)
            if (!pOnlyIssuer || pOp->pIssuer.get() == pOnlyIssuer)
                Ops.push_back(pOp);
    for (const auto& pOp : Ops)
        Complete(pOp, Error, nullptr, 0);
}

// A pending read takes the report at once. Otherwise the report is queued, and with
// m_NumInputBuffers at 2, a third queued report drops the oldest and counts it in *pDropped.
void DeliverInput(CFile& File, const std::vector<BYTE>& Report, unsigned* pDropped)
{
    if (File.m_Dead || !(File.m_Access & GENERIC_READ))
        return;
    if (!File.m_Reads.empty())
    {
        COpPtr pOp = File.m_Reads.front();
        Complete(pOp, ERROR_SUCCESS, Report.data(), static_cast<DWORD>(Report.size()));
        return;
    }
    File.m_Input.push_back(Report);
    while (File.m_Input.size() > File.m_NumInputBuffers)
    {
        File.m_Input.pop_front();
        if (pDropped)
            ++*pDropped;
    }
}

// Only events and mutexes can be waited on; any other handle gives WAIT_FAILED with
// ERROR_INVALID_HANDLE.
DWORD WaitOn(HANDLE Handle, DWORD Milliseconds, bool Alertable)
{
    CLock Lock;
    auto pObject = FindHandle(Handle);
    if (!pObject || (pObject->m_Kind != EKind::Event && pObject->m_Kind != EKind::Mutex))
    {
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return Wait(std::static_pointer_cast<CWaitable>(pObject), Milliseconds, Alertable, Lock);
}

DWORD SleepAlertable(DWORD Milliseconds, bool Alertable)
{
    CLock Lock;
    const DWORD Result = Wait(nullptr, Milliseconds, Alertable, Lock);
    // A timeout returns 0, as a sleep does.
    return Result == WAIT_IO_COMPLETION ? WAIT_IO_COMPLETION : 0;
}

void CloseFileObject(CLock& Lock, const std::shared_ptr<CFile>& pFile);

} // namespace detail
} // namespace platform

using namespace platform::detail;

DWORD GetLastError(void)
{
    return platform::detail::t_LastError;
}
void SetLastError(DWORD dwErrCode)
{
    platform::detail::t_LastError = dwErrCode;
}

// Milliseconds of the steady clock, cut to 32 bits, so the value wraps as the Windows tick count
// does.
DWORD GetTickCount(void)
{
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    if (lpName && *lpName)
    {
        // Named events would be shared across processes on Windows; nothing here needs them.
        SetError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    CLock Lock;
    HANDLE Handle =
        AddHandle(std::make_shared<CEvent>(bManualReset != FALSE, bInitialState != FALSE));
    SetError(ERROR_SUCCESS);
    return Handle;
}

BOOL SetEvent(HANDLE hEvent)
{
    CLock Lock;
    auto pEvent = FindAs<CEvent>(hEvent, EKind::Event);
    if (!pEvent)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    CLock Lock;
    auto pEvent = FindAs<CEvent>(hEvent, EKind::Event);
    if (!pEvent)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->m_Signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitOn(hHandle, dwMilliseconds, false);
}

DWORD WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable)
{
    return WaitOn(hHandle, dwMilliseconds, bAlertable != FALSE);
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable)
{
    if (!bAlertable)
    {
        Sleep(dwMilliseconds);
        return 0;
    }
    return SleepAlertable(dwMilliseconds, true);
}

void Sleep(DWORD dwMilliseconds)
{
    // 0 yields. INFINITE waits on no object and is not alertable, so it parks for good.
    if (dwMilliseconds == 0)
        std::this_thread::yield();
    else if (dwMilliseconds == INFINITE)
        SleepAlertable(INFINITE, false);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

BOOL CloseHandle(HANDLE hObject)
{
    CLock Lock;
    auto pObject = FindHandle(hObject);
    // Device-info and notification handles are refused here; notification handles are closed
    // through UnregisterDeviceNotification.
    if (!pObject || pObject->m_Kind == EKind::DevInfo || pObject->m_Kind == EKind::Notify)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    TakeHandle(hObject);
    if (pObject->m_Kind == EKind::File)
        CloseFileObject(Lock, std::static_pointer_cast<CFile>(pObject));
    // Drop the last reference outside the lock (a named mutex closes its lock file).
    Lock.unlock();
    pObject.reset();
    return TRUE;
}

namespace
{
struct CNotify : platform::detail::CObject
{
    CNotify()
        : CObject(EKind::Notify)
    {}
};
} // namespace

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags)
{
    // Only the window-handle or service-handle kind is accepted, with or without the
    // all-interface-classes bit.
    const DWORD Kind = Flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES;
    if (!hRecipient || !NotificationFilter
        || (Kind != DEVICE_NOTIFY_WINDOW_HANDLE && Kind != DEVICE_NOTIFY_SERVICE_HANDLE))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* pHeader = static_cast<const DEV_BROADCAST_HDR*>(NotificationFilter);
    // The filter must have a device-interface header and be at least as large as the fixed part
    // before dbcc_name.
    if (pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE
        || pHeader->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name))
    {
        SetError(ERROR_INVALID_DATA);
        return nullptr;
    }
    CLock Lock;
    HANDLE Handle = AddHandle(std::make_shared<CNotify>());
    SetError(ERROR_SUCCESS);
    return Handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle)
{
    CLock Lock;
    if (!FindAs<CObject>(Handle, EKind::Notify))
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    TakeHandle(Handle);
    SetError(ERROR_SUCCESS);
    return TRUE;
}
