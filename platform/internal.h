#pragma once

// Shared state of the platform layer. One process-wide lock (g_Lock, taken through CLock)
// guards every object, handle, pending operation and device; nothing blocks while holding it
// (system calls on device files and device-side handlers run outside it).

#include "platform/parker.h"
#include "platform/reportdescriptor.h"
#include "platform/virtualhid.h"
#include "platform/win32.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform
{
namespace detail
{

using Clock = std::chrono::steady_clock;

// Process-wide state that is never destroyed. On Windows the system keeps handles, devices and
// waits until the process ends; so here, a thread still in a call while exit() runs the static
// destructors (a read thread, when Qt ends the process on a broken display) finds them intact.
// Built where the object itself would be: constant initialisation stays constant.
template <class T>
union CLasting
{
    template <class... Args>
    constexpr explicit CLasting(Args&&... Values)
        : Value(std::forward<Args>(Values)...)
    {}
    ~CLasting() {}
    T Value;
};

extern std::mutex& g_Lock;
// Notified on every completed I/O operation (GetOverlappedResult, blocking calls wait on it).
extern std::condition_variable& g_IoDone;

// Holds g_Lock as std::unique_lock does. The wake-ups owed while it is held (WakeLater) go out
// once it is released: a thread woken under the lock would only wake to block on it.
class CLock : public std::unique_lock<std::mutex>
{
public:
    CLock();
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    void lock();
    void unlock();
    // The lock released while this thread sleeps on its parker (with a deadline: until then),
    // or waits on Cv. Either may return before anything happened: the caller looks again.
    void Park(CParker& Parker);
    void ParkUntil(CParker& Parker, Clock::time_point Deadline);
    void Wait(std::condition_variable& Cv);
    template <class Done>
    void Wait(std::condition_variable& Cv, Done IsDone)
    {
        while (!IsDone())
            Wait(Cv);
    }

private:
    friend void WakeLater(CParker& Parker, std::shared_ptr<const void> pKeep);
    friend void WakeLater(std::condition_variable& Cv);
    struct COwed
    {
        CParker* pParker;
        std::condition_variable* pCv;
        std::shared_ptr<const void> pKeep;
    };
    bool Owe(COwed Wake);
    void SendOwed();
    static constexpr int MaxOwed = 8;
    COwed m_Owed[MaxOwed];
    int m_OwedCount = 0;
};

// With g_Lock held: wakes the parked thread, or Cv's waiters, once this thread releases the
// lock. pKeep holds what the parker belongs to until then, as its thread may be gone by the
// time the wake-up is sent.
void WakeLater(CParker& Parker, std::shared_ptr<const void> pKeep);
void WakeLater(std::condition_variable& Cv);

void SetError(DWORD Error);

// One queued completion routine (ReadFileEx) for its issuing thread.
struct CApc
{
    LPOVERLAPPED_COMPLETION_ROUTINE pRoutine;
    DWORD Error;
    DWORD Bytes;
    LPOVERLAPPED pOverlapped;
};

struct CThreadState : std::enable_shared_from_this<CThreadState>
{
    CParker Wake; // waits of this thread
    std::deque<CApc> Apcs; // guarded by g_Lock
};
std::shared_ptr<CThreadState> ThisThread();

enum class EKind
{
    Event,
    Mutex,
    File,
    DevInfo,
    Notify
};

struct CObject
{
    explicit CObject(EKind Kind)
        : m_Kind(Kind)
    {}
    virtual ~CObject() = default;
    const EKind m_Kind;
};

struct CWaitable : CObject
{
    using CObject::CObject;
    std::vector<CThreadState*> m_Waiters;
    // Both with g_Lock held: is the object signalled for this thread; take it (auto-reset,
    // ownership).
    virtual bool TryTake() = 0;
    void WakeWaiters();
};

struct CEvent : CWaitable
{
    CEvent(bool Manual, bool Signalled)
        : CWaitable(EKind::Event),
          m_Manual(Manual),
          m_Signalled(Signalled)
    {}
    bool TryTake() override;
    void Set();
    bool m_Manual;
    bool m_Signalled;
};

// Handle table (g_Lock held for all of these).
HANDLE AddHandle(std::shared_ptr<CObject> pObject);
std::shared_ptr<CObject> FindHandle(HANDLE Handle);
std::shared_ptr<CObject> TakeHandle(HANDLE Handle);
template <class T>
std::shared_ptr<T> FindAs(HANDLE Handle, EKind Kind)
{
    auto pObject = FindHandle(Handle);
    if (!pObject || pObject->m_Kind != Kind)
        return nullptr;
    return std::static_pointer_cast<T>(pObject);
}

// Status kept in OVERLAPPED.Internal (NT-style, as Windows does).
ULONG_PTR StatusFromError(DWORD Error);
DWORD ErrorFromStatus(ULONG_PTR Status);

// ---------------------------------------------------------------------------------------------
// I/O

struct CFile;
struct CDevice;

struct COp
{
    CFile* pFile = nullptr;
    bool Read = false;
    BYTE* pBuffer = nullptr; // read target (user memory), written only at completion
    DWORD Length = 0;
    std::vector<BYTE> Data; // write data, copied at issue
    LPOVERLAPPED pOverlapped = nullptr;
    std::shared_ptr<CEvent> pEvent;
    LPOVERLAPPED_COMPLETION_ROUTINE pRoutine = nullptr;
    std::shared_ptr<CThreadState> pIssuer;
    bool Done = false;
    bool Taken = false; // a backend has started it (hidraw write in flight)
    DWORD Error = 0;
    DWORD Bytes = 0;
};
using COpPtr = std::shared_ptr<COp>;

// Ends an operation once: copies read data, fills the OVERLAPPED, signals its event or queues
// its completion routine, wakes waiters. g_Lock held. Ignored if the operation already ended.
void Complete(const COpPtr& pOp, DWORD Error, const BYTE* pData, DWORD Size);

struct CFile : CObject
{
    CFile()
        : CObject(EKind::File)
    {}
    ~CFile() override;
    std::shared_ptr<CDevice> m_pDevice;
    DWORD m_Access = 0;
    DWORD m_Share = 0;
    bool m_Overlapped = false;
    bool m_Dead = false; // device unplugged or handle closed
    ULONG m_NumInputBuffers = 32;
    std::deque<COpPtr> m_Reads; // pending, oldest first
    std::deque<COpPtr> m_Writes;
    std::deque<std::vector<BYTE>> m_Input; // buffered input reports
    // hidraw backend
    int m_Fd = -1;
    int m_WakeFd = -1;
    bool m_Stop = false;
    std::thread m_Worker;
};

// Fails every pending operation of the file with Error (g_Lock held).
void FailPending(CFile& File, DWORD Error, const CThreadState* pOnlyIssuer = nullptr);
// Hands an input report to a file: completes the oldest pending read, else buffers it.
void DeliverInput(CFile& File, const std::vector<BYTE>& Report, unsigned* pDropped);

// ---------------------------------------------------------------------------------------------
// Devices

struct CTreeStep
{
    std::string Key; // unique among all nodes
    // Order among siblings: group, then two numbers, then the natural name.
    int Group = 0;
    long long A = 0;
    long long B = 0;
    std::string Name;
};

struct CDevice
{
    virtual ~CDevice() = default;
    std::string m_Path;
    bool m_Present = true;
    bool m_Real = false;
    std::vector<CFile*> m_Files;
    std::vector<CTreeStep> m_Chain; // from below the root down to the interface's node
    long long m_ListingGroup = 0; // listing order: group, then order, then sequence
    long long m_ListingOrder = 0;
    long long m_Sequence = 0;
    HIDP_CAPS m_Caps = {};
    HIDD_ATTRIBUTES m_Attributes = {};
    bool m_Access0Only = false;
    bool m_CapsValid = true; // false: the report descriptor could not be parsed

    // All with g_Lock held unless said otherwise.
    virtual DWORD OpenFile(CFile& File) = 0; // ERROR_SUCCESS or why not
    virtual void CloseFile(CLock& Lock, CFile& File) = 0; // may unlock
    virtual DWORD PrepareIo(CFile&) { return ERROR_SUCCESS; } // before a transfer is queued
    virtual void StartRead(CFile& File, const COpPtr& pOp) = 0;
    virtual void StartWrite(CFile& File, const COpPtr& pOp) = 0;
    virtual void CountAttributeRequest() {}
    // Without g_Lock: string by kind (0 manufacturer, 1 product, 2 serial, 3 indexed).
    virtual bool GetString(int Kind, ULONG Index, std::string& Text, DWORD& Error) = 0;
    virtual bool GetFeature(CFile& File, BYTE* pBuffer, ULONG Length, DWORD& Error) = 0;
    virtual bool SetFeature(CFile& File, const BYTE* pBuffer, ULONG Length, DWORD& Error) = 0;
};

// Registry (g_Lock held).
void RegisterDevice(const std::shared_ptr<CDevice>& pDevice);
void UnregisterDevice(const std::shared_ptr<CDevice>& pDevice);
std::vector<std::shared_ptr<CDevice>> AllDevices(); // listing order, real ones only if enabled
std::shared_ptr<CDevice> FindDevicePath(const std::string& Path);
void TreeChanged();
DEVINST NodeOf(const std::string& Key); // assigns a stable number on first use
DEVINST ChainNode(const CDevice& Device); // the interface's node, numbered on first use
// Marks the device gone: fails pending I/O, kills its handles.
void DeviceGone(CDevice& Device);
// Real devices marked gone so far (g_Lock held): a listing taken before is stale.
extern unsigned long long g_RealGoneCount;
// Cancels the I/O that a thread issued on any handle (it is exiting). Takes g_Lock.
void CancelThreadIo(const CThreadState* pThread);

// The tree of the present devices (g_Lock held). Node numbers outlive the tree: a node can be
// known yet absent from it.
constexpr DEVINST RootNode = 1;
void RebuildTree(); // when something changed since the last call
bool KnownNode(DEVINST Node);
bool InTree(DEVINST Node);
DEVINST ParentInTree(DEVINST Node); // 0 for the root
const std::vector<DEVINST>& ChildrenInTree(DEVINST Node); // in sibling order

// Without g_Lock: refreshes the real devices from sysfs (no-op when they are disabled).
void ScanRealDevices();
std::shared_ptr<CDevice> OpenRealPath(const std::string& Path); // g_Lock not held

long long NextSequence();

// Modules
void NoteCall(int Module);

} // namespace detail
} // namespace platform
