// In-process virtual HID devices behind the same registry as the real ones.

#include "platform/internal.h"

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

using namespace detail;

namespace
{

// Work for the device thread: an output report, a feature report or a delayed input report.
struct CItem
{
    // Output items carry their write in pOp and complete it; Feature items have no pOp, and
    // SetFeature waits for them; Input items are delivered once due.
    enum EKind
    {
        Output,
        Feature,
        Input
    } Kind = Output;
    COpPtr pOp; // the write, for Output
    std::vector<BYTE> Data;
    // When the device thread may handle the item: the queueing time plus the latency in force at
    // that moment.
    Clock::time_point Due;
    bool Done = false; // Feature: handler has run (or the device went away)
    // Set, together with Done, only by DropQueued; SetFeature then fails with
    // ERROR_DEVICE_NOT_CONNECTED.
    bool Failed = false;
};
using CItemPtr = std::shared_ptr<CItem>;

// A timed wait sleeps until this long before its due time, as a sleep ends some 50 us late even
// on an idle machine, and spins the rest (SpinUntil).
constexpr auto SpinWindow = std::chrono::microseconds(80);
// The device thread's time slice (SetTimeSlice): longer than the spin and a report's handling.
constexpr auto DeviceThreadSlice = std::chrono::microseconds(200);

// The processor's spin-wait hint: it stays with this thread (and tells a hypervisor it waits).
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

// Not with yield: on a busy processor that hands a busy neighbour its whole time slice, and the
// wait ends milliseconds late.
void SpinUntil(Clock::time_point Due)
{
    // Returns at once when Due has already passed.
    while (Clock::now() < Due)
        SpinPause();
}

// The kernel's sched_attr, first version (glibc declares neither it nor the calls).
struct CSchedAttr
{
    // Must be sizeof(CSchedAttr), so that sched_setattr reads this first layout.
    std::uint32_t Size;
    std::uint32_t Policy;
    std::uint64_t Flags;
    std::int32_t Nice;
    std::uint32_t Priority;
    std::uint64_t Runtime; // normal policy: the time slice in ns
    std::uint64_t Deadline;
    std::uint64_t Period;
};

// A thread woken with a shorter slice than the running one's takes the processor at once
// (Linux 6.12 and later), instead of waiting for a busy neighbour to use up its few
// milliseconds. Older kernels ignore the request; nice and flags stay as they are.
void SetTimeSlice(std::chrono::nanoseconds Slice)
{
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    CSchedAttr Attr{};
    // Reads the current settings first so that only the slice changes; a thread under any policy
    // other than SCHED_OTHER is left alone.
    if (syscall(SYS_sched_getattr, 0, &Attr, sizeof(Attr), 0) != 0 || Attr.Policy != SCHED_OTHER)
        return;
    Attr.Size = sizeof(Attr);
    Attr.Runtime = static_cast<std::uint64_t>(Slice.count());
    syscall(SYS_sched_setattr, 0, &Attr, 0);
#else
    (void)Slice;
#endif
}

// Four lowercase hex digits of the low 16 bits: 0x1A2B gives 1a2b and 0x12345 gives 2345.
std::string Hex4(unsigned Value)
{
    char Text[8];
    std::snprintf(Text, sizeof(Text), "%04x", Value & 0xFFFF);
    return Text;
}

} // namespace

// The registered device behind a CVirtualHid. The file and handle code calls its overrides, the
// owner's methods change its state, and its own thread in Run hands writes and feature reports to
// the handlers and delivers delayed input.
struct CVirtualHid::CState : CDevice
{
    CVirtualHidSetup m_Setup;
    std::string m_Name;
    DEVINST m_Node = 0;
    DEVINST m_PhysicalNode = 0;

    // Everything below is guarded by g_Lock.
    ReportHandler m_OutputHandler;
    ReportHandler m_FeatureHandler;
    std::map<BYTE, std::vector<BYTE>> m_Features;
    std::deque<CItemPtr> m_Out; // outputs and features, in order
    std::deque<CItemPtr> m_In; // delayed input reports
    // Writes queued while m_HoldWrites is on; they get a due time only when released.
    std::deque<CItemPtr> m_Held; // writes kept pending
    bool m_HoldWrites = false;
    // Slept before each string request, read under g_Lock but slept without it.
    std::chrono::milliseconds m_StringDelay{0};
    std::chrono::milliseconds m_OutLatency{0};
    std::chrono::milliseconds m_InLatency{0};
    CVirtualHidCounters m_Counters;
    // Keeps only the last 1000 output reports.
    std::deque<std::vector<BYTE>> m_OutputLog;
    std::vector<std::vector<BYTE>> m_FeatureLog;
    bool m_Stop = false;
    // True while a handler runs with g_Lock released.
    bool m_InHandler = false;
    CParker m_Wake; // the device thread's
    std::thread m_Thread;

    // Stops and joins the thread only when the owner's destructor has not already done so.
    ~CState() override
    {
        if (m_Thread.joinable())
        { // a safety net: the owner's destructor has joined it
            {
                CLock Lock;
                m_Stop = true;
            }
            m_Wake.Unpark();
            m_Thread.join();
        }
    }

    DWORD OpenFile(CFile&) override
    {
        ++m_Counters.Opens;
        return ERROR_SUCCESS;
    }
    void CloseFile(CLock&, CFile&) override {}

    // A queued input report completes the read at once; with none queued the op is left as it is.
    void StartRead(CFile& File, const COpPtr& pOp) override
    {
        if (!File.m_Input.empty())
        {
            std::vector<BYTE> Report = std::move(File.m_Input.front());
            File.m_Input.pop_front();
            Complete(pOp, ERROR_SUCCESS, Report.data(), static_cast<DWORD>(Report.size()));
        }
    }

    // The write's data is copied into the item. A held write gets no due time and does not wake
    // the thread.
    void StartWrite(CFile& File, const COpPtr& pOp) override
    {
        auto pItem = std::make_shared<CItem>();
        pItem->pOp = pOp;
        pItem->Data = pOp->Data;
        if (m_HoldWrites)
        {
            m_Held.push_back(pItem);
            return;
        }
        pItem->Due = Clock::now() + m_OutLatency;
        m_Out.push_back(pItem);
        WakeLater(m_Wake, File.m_pDevice);
    }

    void CountAttributeRequest() override { ++m_Counters.AttributeRequests; }

    bool GetString(int Kind, ULONG Index, std::string& Text, DWORD& Error) override
    {
        std::chrono::milliseconds Delay;
        {
            CLock Lock;
            ++m_Counters.StringRequests;
            Delay = m_StringDelay;
        }
        // The delay runs without g_Lock, so other calls on the device go on meanwhile.
        if (Delay.count() > 0)
            std::this_thread::sleep_for(Delay);
        // Kinds 0, 1 and 2 use the setup's manufacturer, product and serial indices; any other
        // kind uses Index as given. Index 0 means there is no string.
        const ULONG Which = Kind == 0   ? m_Setup.ManufacturerIndex
                            : Kind == 1 ? m_Setup.ProductIndex
                            : Kind == 2 ? m_Setup.SerialNumberIndex
                                        : Index;
        auto It = m_Setup.Strings.find(Which);
        if (Which == 0 || It == m_Setup.Strings.end())
        {
            Error = ERROR_INVALID_PARAMETER; // the device stalls the string request
            return false;
        }
        Text = It->second;
        return true;
    }

    bool GetFeature(CFile&, BYTE* pBuffer, ULONG Length, DWORD& Error) override
    {
        CLock Lock;
        ++m_Counters.FeatureGetRequests;
        // The first byte of the caller's buffer picks the stored report by its ID.
        auto It = m_Features.find(pBuffer[0]);
        if (It == m_Features.end())
        {
            Error = ERROR_GEN_FAILURE;
            return false;
        }
        // The buffer is zeroed, then the stored report is copied up to Length: a 3-byte report
        // into 8 bytes leaves 5 zeros, and a longer report is cut.
        std::fill(pBuffer, pBuffer + Length, 0);
        std::copy_n(It->second.begin(), std::min<std::size_t>(Length, It->second.size()), pBuffer);
        return true;
    }

    // Synchronous: the feature report joins m_Out behind any queued writes, and the call returns
    // only once the device thread has run the handler or DropQueued has failed the item.
    bool SetFeature(CFile& File, const BYTE* pBuffer, ULONG Length, DWORD& Error) override
    {
        CLock Lock;
        if (!m_Present)
        {
            Error = ERROR_DEVICE_NOT_CONNECTED;
            return false;
        }
        auto pItem = std::make_shared<CItem>();
        pItem->Kind = CItem::Feature;
        pItem->Data.assign(pBuffer, pBuffer + Length);
        pItem->Due = Clock::now();
        m_Out.push_back(pItem);
        WakeLater(m_Wake, File.m_pDevice);
        Lock.Wait(g_IoDone, [&] { return pItem->Done; });
        if (pItem->Failed)
        {
            Error = ERROR_DEVICE_NOT_CONNECTED;
            return false;
        }
        return true;
    }

    // Each open file gets the report, with InputReportsDropped passed on to DeliverInput.
    void Deliver(const std::vector<BYTE>& Report)
    {
        for (CFile* pFile : m_Files)
            DeliverInput(*pFile, Report, &m_Counters.InputReportsDropped);
    }

    // Drops queued work when the device goes away (g_Lock held).
    void DropQueued()
    {
        // Marking items Done and Failed lets waiting SetFeature callers return with a failure, and
        // pending writes complete with ERROR_DEVICE_NOT_CONNECTED; delayed input reports are
        // dropped undelivered.
        for (auto* pQueue : {&m_Out, &m_Held})
            for (const auto& pItem : *pQueue)
            {
                pItem->Done = pItem->Failed = true;
                if (pItem->pOp)
                    Complete(pItem->pOp, ERROR_DEVICE_NOT_CONNECTED, nullptr, 0);
            }
        m_Out.clear();
        m_Held.clear();
        m_In.clear();
        WakeLater(g_IoDone);
    }

    void Run()
    {
        // The default 50 us timer slack would come on top of every latency.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // Set here so that it applies to the device thread itself.
        SetTimeSlice(DeviceThreadSlice);
        CLock Lock;
        while (!m_Stop)
        {
            // Cancelled writes never reach the device.
            while (!m_Out.empty() && m_Out.front()->pOp && m_Out.front()->pOp->Done)
            {
                ++m_Counters.CancelledWrites;
                m_Out.pop_front();
            }
            CItemPtr pNext;
            if (!m_In.empty())
                pNext = m_In.front();
            // The earlier due time wins, and a tie goes to the input report.
            if (!m_Out.empty() && (!pNext || m_Out.front()->Due < pNext->Due))
                pNext = m_Out.front();
            if (!pNext)
            {
                Lock.Park(m_Wake);
                continue;
            }
            const auto Now = Clock::now();
            if (pNext->Due > Now)
            {
                // When far from due, it parks until SpinWindow before: an item due in 1 ms parks
                // until 80 us remain, then spins the rest.
                if (pNext->Due - Now > SpinWindow)
                    Lock.ParkUntil(m_Wake, pNext->Due - SpinWindow);
                else
                {
                    // The spin reads only a copy of Due, taken while the lock is held.
                    const auto Due = pNext->Due;
                    Lock.unlock(); // spin without the lock, then look again
                    SpinUntil(Due);
                    Lock.lock();
                }
                continue;
            }
            if (pNext->Kind == CItem::Input)
            {
                m_In.pop_front();
                Deliver(pNext->Data);
                continue;
            }
            m_Out.pop_front();
            const bool Output = pNext->Kind == CItem::Output;
            // The handler is copied under the lock, so a handler set during the report does not
            // affect this call.
            ReportHandler Handler = Output ? m_OutputHandler : m_FeatureHandler;
            if (Output)
            {
                ++m_Counters.OutputReports;
                m_OutputLog.push_back(pNext->Data);
                if (m_OutputLog.size() > 1000)
                    m_OutputLog.pop_front();
            }
            else
            {
                ++m_Counters.FeatureSetRequests;
                m_FeatureLog.push_back(pNext->Data);
            }
            m_InHandler = true;
            // The handler runs without g_Lock, so it can call device methods such as
            // PushInputReport that take the lock.
            Lock.unlock();
            if (Handler)
                Handler(pNext->Data);
            Lock.lock();
            m_InHandler = false;
            // If the device was unplugged while the handler ran, the write completes with
            // ERROR_DEVICE_NOT_CONNECTED.
            if (pNext->pOp)
                Complete(pNext->pOp, m_Present ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED,
                         nullptr, 0);
            pNext->Done = true;
            // Wakes a SetFeature caller waiting on this item.
            WakeLater(g_IoDone);
        }
    }
};

// Fills in the device's identity and capabilities from Setup, builds its path and its place in the
// device tree, registers it and starts its thread, all under g_Lock.
CVirtualHid::CVirtualHid(const CVirtualHidSetup& Setup)
    : m_pState(std::make_shared<CState>())
{
    CState& S = *m_pState;
    S.m_Setup = Setup;
    CLock Lock;
    // The sequence number makes the path and the tree keys unique to this device.
    S.m_Sequence = NextSequence();
    S.m_ListingGroup = 1;
    S.m_ListingOrder = Setup.ListingOrder;
    S.m_Access0Only = Setup.OpensOnlyWithAccess0;
    S.m_Caps.UsagePage = Setup.UsagePage;
    S.m_Caps.Usage = Setup.Usage;
    S.m_Caps.InputReportByteLength = Setup.InputReportByteLength;
    S.m_Caps.OutputReportByteLength = Setup.OutputReportByteLength;
    S.m_Caps.FeatureReportByteLength = Setup.FeatureReportByteLength;
    S.m_Caps.NumberLinkCollectionNodes = 1;
    S.m_Attributes.Size = sizeof(HIDD_ATTRIBUTES);
    S.m_Attributes.VendorID = Setup.VendorID;
    S.m_Attributes.ProductID = Setup.ProductID;
    S.m_Attributes.VersionNumber = Setup.VersionNumber;
    const std::string Seq = std::to_string(S.m_Sequence);
    char Mi[8];
    std::snprintf(Mi, sizeof(Mi), "%02x", static_cast<unsigned>(Setup.InterfaceNumber) & 0xFF);
    // With vendor 0x1234, product 0x5678, interface 2 and sequence 7, the path is
    // \\?\hid#vid_1234&pid_5678&mi_02#virtual_7# followed by the braced GUID.
    S.m_Path = "\\\\?\\hid#vid_" + Hex4(Setup.VendorID) + "&pid_" + Hex4(Setup.ProductID) + "&mi_"
               + Mi + "#virtual_" + Seq + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";

    // root -> virtual bus -> physical device -> interface -> HID collection
    const std::string Physical =
        Setup.PhysicalDevice.empty() ? "\x1fown" + Seq : "\x1fkey" + Setup.PhysicalDevice;
    long long PhysicalOrder = Setup.TreeOrder;
    long long PhysicalSequence = S.m_Sequence;
    for (const auto& pOther :
         AllDevices()) // the physical device keeps the place of its first interface
        if (pOther.get() != &S && !pOther->m_Real && pOther->m_Chain.size() > 1
            && pOther->m_Chain[1].Key == "VIRTUAL" + Physical)
        {
            PhysicalOrder = pOther->m_Chain[1].A;
            PhysicalSequence = pOther->m_Chain[1].B;
            break;
        }
    CTreeStep Bus{"VIRTUAL", 1, 0, 0, "virtual"};
    CTreeStep Device{"VIRTUAL" + Physical, 0, PhysicalOrder, PhysicalSequence, ""};
    // Each step's key extends its parent's key, so a key names the whole path from the bus.
    CTreeStep Interface{Device.Key + "\x1fmi" + std::to_string(Setup.InterfaceNumber), 0,
                        Setup.InterfaceNumber, 0, ""};
    CTreeStep Hid{Interface.Key + "\x1fhid" + Seq, 0, S.m_Sequence, 0, ""};
    S.m_Chain = {Bus, Device, Interface, Hid};
    RegisterDevice(m_pState);
    S.m_Node = NodeOf(Hid.Key);
    S.m_PhysicalNode = NodeOf(Device.Key);
    CState* pState = m_pState.get();
    // Run gets a raw pointer; both destructors join the thread before the state can go away.
    S.m_Thread = std::thread([pState] { pState->Run(); });
}

// Drops queued work and unregisters under g_Lock, then joins outside it, as Run needs the lock to
// see m_Stop and leave.
CVirtualHid::~CVirtualHid()
{
    {
        CLock Lock;
        m_pState->DropQueued();
        UnregisterDevice(m_pState);
        m_pState->m_Stop = true;
        WakeLater(m_pState->m_Wake, m_pState);
    }
    m_pState->m_Thread.join();
}

std::string CVirtualHid::Path() const
{
    return m_pState->m_Path;
}
DEVINST CVirtualHid::DevInst() const
{
    return m_pState->m_Node;
}
DEVINST CVirtualHid::PhysicalDevInst() const
{
    return m_pState->m_PhysicalNode;
}
const CVirtualHidSetup& CVirtualHid::Setup() const
{
    return m_pState->m_Setup;
}

void CVirtualHid::SetOutputHandler(ReportHandler Handler)
{
    CLock Lock;
    m_pState->m_OutputHandler = std::move(Handler);
}

void CVirtualHid::SetFeatureHandler(ReportHandler Handler)
{
    CLock Lock;
    m_pState->m_FeatureHandler = std::move(Handler);
}

bool CVirtualHid::PushInputReport(const std::vector<BYTE>& Report)
{
    CLock Lock;
    CState& S = *m_pState;
    if (!S.m_Present)
        return false;
    ++S.m_Counters.InputReportsPushed;
    std::vector<BYTE> Sized(Report);
    // Padded with zeros or cut to the input report length: 2 bytes with a length of 5 become those
    // 2 bytes and 3 zeros.
    Sized.resize(S.m_Caps.InputReportByteLength, 0);
    // Delivery is immediate only with no latency and nothing waiting, so a report never overtakes
    // an earlier delayed one.
    if (S.m_InLatency.count() == 0 && S.m_In.empty())
    {
        S.Deliver(Sized);
        return true;
    }
    auto pItem = std::make_shared<CItem>();
    pItem->Kind = CItem::Input;
    pItem->Data = std::move(Sized);
    pItem->Due = Clock::now() + S.m_InLatency;
    S.m_In.push_back(pItem);
    WakeLater(S.m_Wake, m_pState);
    return true;
}

void CVirtualHid::SetFeatureReport(const std::vector<BYTE>& Report)
{
    // Stored under its first byte, the report ID, replacing any earlier report with that ID; an
    // empty report is ignored.
    if (Report.empty())
        return;
    CLock Lock;
    m_pState->m_Features[Report[0]] = Report;
}

void CVirtualHid::Unplug()
{
    CLock Lock;
    m_pState->DropQueued();
    DeviceGone(*m_pState);
}

void CVirtualHid::Replug()
{
    CLock Lock;
    // Only a real change calls TreeChanged; replugging a plugged device does nothing.
    if (!m_pState->m_Present)
    {
        m_pState->m_Present = true;
        TreeChanged();
    }
}

bool CVirtualHid::IsPlugged() const
{
    CLock Lock;
    return m_pState->m_Present;
}

void CVirtualHid::SetWritesStayPending(bool On)
{
    CLock Lock;
    CState& S = *m_pState;
    S.m_HoldWrites = On;
    // Turning it on affects only later writes.
    if (On)
        return;
    for (auto& pItem : S.m_Held)
    {
        // Released writes keep their order and are timed from the release, with the current
        // latency.
        pItem->Due = Clock::now() + S.m_OutLatency;
        S.m_Out.push_back(pItem);
    }
    S.m_Held.clear();
    WakeLater(S.m_Wake, m_pState);
}

void CVirtualHid::SetStringDelay(std::chrono::milliseconds Delay)
{
    CLock Lock;
    m_pState->m_StringDelay = Delay;
}

void CVirtualHid::SetOutputLatency(std::chrono::milliseconds Latency)
{
    CLock Lock;
    m_pState->m_OutLatency = Latency;
}

void CVirtualHid::SetInputLatency(std::chrono::milliseconds Latency)
{
    CLock Lock;
    m_pState->m_InLatency = Latency;
}

// The device's counters plus cancelled writes still queued, so a cancel shows before the device
// thread sweeps it.
CVirtualHidCounters CVirtualHid::Counters() const
{
    CLock Lock;
    CVirtualHidCounters Result = m_pState->m_Counters;
    for (const auto& pItem : m_pState->m_Out) // cancelled, not yet swept by the device thread
        if (pItem->pOp && pItem->pOp->Done)
            ++Result.CancelledWrites;
    for (const auto& pItem : m_pState->m_Held)
        if (pItem->pOp && pItem->pOp->Done)
            ++Result.CancelledWrites;
    return Result;
}

void CVirtualHid::ResetCounters()
{
    CLock Lock;
    m_pState->m_Counters = CVirtualHidCounters();
}

std::vector<std::vector<BYTE>> CVirtualHid::OutputLog() const
{
    CLock Lock;
    return {m_pState->m_OutputLog.begin(), m_pState->m_OutputLog.end()};
}

std::vector<std::vector<BYTE>> CVirtualHid::FeatureLog() const
{
    CLock Lock;
    return m_pState->m_FeatureLog;
}

unsigned CVirtualHid::OpenHandleCount() const
{
    CLock Lock;
    return static_cast<unsigned>(m_pState->m_Files.size());
}

// Writes still pending, summed over all open files of this device.
unsigned CVirtualHid::PendingWriteCount() const
{
    CLock Lock;
    unsigned Count = 0;
    for (const CFile* pFile : m_pState->m_Files)
        Count += static_cast<unsigned>(pFile->m_Writes.size());
    return Count;
}

unsigned CVirtualHid::PendingReadCount() const
{
    CLock Lock;
    unsigned Count = 0;
    for (const CFile* pFile : m_pState->m_Files)
        Count += static_cast<unsigned>(pFile->m_Reads.size());
    return Count;
}

} // namespace platform
