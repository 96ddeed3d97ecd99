/*
 * Simulates the limiter as a virtual HID device. Output reports from the tool arrive on the
 * device's thread through OnOutputReport, where they are logged, answered by Handle and queued in
 * an outbox keyed by due time. Due reports are pushed as input reports, either at once from that
 * thread or by the limiter's own Run thread, which also produces keep-alives and the live event
 * stream and carries out unplugs. All state sits behind m_Mutex; m_Sending marks that one thread
 * is pushing reports without the lock, so the other leaves the outbox alone and the reports keep
 * their order. Setters let a caller change the model, settings, calendar and clock, and injected
 * faults bend single replies.
 */
#include "simulator/simulatedlimiter.h"

#include "platform/virtualhid.h"
#include "simulator/uniformrandom.h"

#include <algorithm>
#include <cstring>

#ifndef LIMITER_VENDOR_ID
#error "LIMITER_VENDOR_ID must be given by the build"
#endif

namespace
{

// Frame positions inside a report: the report ID, then cmd, rc, cnt and the payload.
constexpr size_t PosCmd = 1;
constexpr size_t PosRc = 2;
constexpr size_t PosCnt = 3;
constexpr size_t PosPayload = 4;

// The rc of every reply follows Handle's result: 1 when it returned true, 0 otherwise.
constexpr uint8_t RcOk = 1;
constexpr uint8_t RcFailed = 0;

// The commands the limiter answers, under the simulator's own names.
constexpr uint8_t CmdSystemInfo = 0x00;
constexpr uint8_t CmdGetClock = 0x01;
constexpr uint8_t CmdSetClock = 0x02;
constexpr uint8_t CmdDescriptor = 0x04;
constexpr uint8_t CmdGetValue = 0x05;
constexpr uint8_t CmdSetValue = 0x06;
constexpr uint8_t CmdEcho = 0x1F;
constexpr uint8_t CmdGetUser = 0x20;
constexpr uint8_t CmdSetUser = 0x21;
constexpr uint8_t CmdByte30 = 0x30;
constexpr uint8_t CmdCalendar = 0x40;
constexpr uint8_t CmdGetSlots = 0x41;
constexpr uint8_t CmdSetSlots = 0x42;
constexpr uint8_t CmdCommitSlots = 0x43;
constexpr uint8_t CmdGetBypass = 0x44;
constexpr uint8_t CmdSetBypass = 0x45;
constexpr uint8_t CmdCommitBypasses = 0x46;
// Live limiter, peak-limiter and low-level values, by range.
constexpr uint8_t CmdLiveFirst = 0x50;
constexpr uint8_t CmdLiveThreshold = 0x50;
constexpr uint8_t CmdLiveOutput = 0x51;
constexpr uint8_t CmdLiveLast = 0x52;
constexpr uint8_t CmdPeakFirst = 0x60;
constexpr uint8_t CmdPeakLast = 0x64;
constexpr uint8_t CmdLowLevelFirst = 0xB0;
constexpr uint8_t CmdLowLevelLast = 0xB9;
// What the limiter sends on its own.
constexpr uint8_t CmdEvents = 0xE0;
constexpr uint8_t CmdDebug = 0xEF;
constexpr uint8_t EventKeepAlive = 0x01;
constexpr uint8_t EventBypass = 0x10;
constexpr uint8_t EventTimeslot = 0x11;
constexpr uint8_t EventStatusLamps = 0x30;
constexpr uint8_t EventTimeslotLamps = 0x31;
constexpr uint8_t EventClock = 0x32;
constexpr uint8_t EventColon = 0x33;
constexpr uint8_t EventLeftLevel = 0x37;
constexpr uint8_t EventRightLevel = 0x38;
constexpr uint8_t EventReduction = 0x39;
constexpr uint8_t EventThreshold = 0x3C;
constexpr uint8_t EventOutput = 0x3D;
constexpr uint8_t EventLevel = 0x50;
constexpr uint8_t EventFastLevel = 0x51;
constexpr uint8_t EventAlarmLevel = 0x52;
// Debug measurements, tenths of a dB.
constexpr uint8_t MeasuredTimeslotReduction = 0xE0;
constexpr uint8_t MeasuredThreshold = 0xE1;
constexpr uint8_t MeasuredOutput = 0xE2;
constexpr uint8_t MeasuredAttenuation = 0xE3;
constexpr uint8_t MeasuredLeftPeak = 0xE4;
constexpr uint8_t MeasuredRightPeak = 0xE5;
constexpr uint8_t MeasuredAverage = 0xE6;
constexpr uint8_t MeasuredFast = 0xE7;
constexpr uint8_t MeasuredOvershoot = 0xE8;
constexpr uint8_t MeasuredReduction = 0xE9;
constexpr uint8_t MeasuredTotalReduction = 0xEA;
constexpr uint8_t MeasuredMicAverage = 0xEB;
// Status lamp bits.
constexpr uint8_t LampReduction = 0x01;
constexpr uint8_t LampBypass = 0x04;
constexpr uint8_t LampDetect = 0x10;
constexpr uint8_t LampSanction = 0x20;
constexpr uint8_t LampWarning = 0x40;
constexpr uint8_t LampOverload = 0x80;
// This has the same value as LampSanction but travels in the timeslot lamp event, shifted left by
// the active slot.
constexpr uint8_t LampFirstTimeslot = 0x20; // then 0x40 and 0x80
constexpr int Days = 7;
constexpr int SlotsPerDay = 3;
constexpr int Bypasses = 10;
constexpr size_t MaxNameBytes = 50;
constexpr int SerialYearBase = 2004;

// Stream periods are counted in ticks of EventTickMs, with integer division.
constexpr int TicksPerSecond = 1000 / CSimulatedLimiter::EventTickMs;
constexpr int TicksPerMinute = 60 * TicksPerSecond;
constexpr int StatusLampTicks = TicksPerSecond / 4;
constexpr int CurrentValueTicks = 2 * TicksPerSecond;
constexpr int CalendarTicks = 5 * TicksPerSecond;
constexpr int BeatTicks = TicksPerSecond / 2; // 120 beats a minute
// The lock model's levels are tenths of a dB on its 60 to 120 dB scale; its output setting
// travels 120 dB lower.
constexpr int LockOffset = 1200;
constexpr int LockLevelMin = 600;
constexpr int LockLevelMax = 1200;
constexpr int MuteLevel = 31;

// A month outside 1 to 12 gets 31 days. February has 29 days in a year divisible by 4 unless it is
// a century not divisible by 400, so 2100 keeps 28.
int DaysInMonth(int Month, int Year)
{
    static constexpr int Lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 31;
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Month == 2 && Leap ? 29 : Lengths[Month - 1];
}

// Appends the value little-endian, low byte first.
void Put16(std::vector<uint8_t>& Out, uint16_t Value)
{
    Out.push_back(static_cast<uint8_t>(Value & 0xFF));
    Out.push_back(static_cast<uint8_t>(Value >> 8));
}

// Reads a little-endian word as signed: bytes E8 FF give -24.
int16_t Get16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// The commands whose payload the limiter only keeps: live values and low-level bytes.
bool IsStoredValueCommand(uint8_t Cmd)
{
    return Cmd == CmdByte30 || (Cmd >= CmdLiveFirst && Cmd <= CmdLiveLast)
           || (Cmd >= CmdPeakFirst && Cmd <= CmdPeakLast)
           || (Cmd >= CmdLowLevelFirst && Cmd <= CmdLowLevelLast);
}

// Another command's code, but never an event or debug report code (0xE0 to 0xEF), which the
// tool would not take for a reply at all.
uint8_t WrongEcho(uint8_t Cmd)
{
    // Flips the top bit (0x05 gives 0x85). When that lands in 0xE0 to 0xEF, bit 6 is flipped too:
    // 0x60 gives 0xE0 and then 0xA0.
    const uint8_t Echo = static_cast<uint8_t>(Cmd ^ 0x80);
    return (Echo & 0xF0) == 0xE0 ? static_cast<uint8_t>(Echo ^ 0x40) : Echo;
}

// Only these three model codes answer the calendar and user commands; every other model fails them
// with rc 0.
bool HasTimeslots(uint8_t ModelCode)
{
    return ModelCode == CSimulatedLimiter::Zpr2Ts || ModelCode == CSimulatedLimiter::Zpr3Ts
           || ModelCode == CSimulatedLimiter::ZprLock;
}

} // namespace

struct CSimulatedLimiter::Device
{
    std::unique_ptr<platform::CVirtualHid> hid;

    // A plugged-in device whose output reports go to the limiter.
    static std::unique_ptr<platform::CVirtualHid> Create(CSimulatedLimiter& Limiter,
                                                         const platform::CVirtualHidSetup& Setup)
    {
        std::unique_ptr<platform::CVirtualHid> Hid(new platform::CVirtualHid(Setup));
        // The handler keeps a reference to the limiter and runs on the device's thread, so the
        // destructor stops and joins before it releases the device.
        Hid->SetOutputHandler([&Limiter](const std::vector<BYTE>& Report) {
            Limiter.OnOutputReport(Report.data(), Report.size());
        });
        return Hid;
    }
};

// The live event stream: its schedule and a music-like signal, in tenths of a dB relative to
// the limit (0 dB on the limiter models' meters, the alarm level on the lock model's).
struct CSimulatedLimiter::Stream
{
    bool on = false;
    bool debug = false;
    // Time of the next stream tick; Run sleeps until it.
    TimePoint next;
    // State for NextUniform, set from the seed that SetEventStream is given.
    uint64_t random = 1;
    uint32_t tick = 0;
    // Ticks since the clock last advanced; after TicksPerMinute of them the clock moves on by one
    // minute.
    int minuteTicks = 0;
    bool announce = true; // the whole state goes out at the next tick
    bool clockSet = false;
    // Toggled once a second and sent as the colon event.
    bool colon = false;
    // Levels from here on are tenths of a dB relative to the limit; loudness moves toward target,
    // which each phrase picks anew.
    int loudness = -200;
    int target = -200;
    int phraseTicks = 0;
    // The beat's extra level, renewed on each beat and decaying by 1.2 dB per tick.
    int punch = 0;
    int average = -400;
    int reduction = 0;

    int Uniform(int Low, int High) { return NextUniform(random, Low, High); }
};

uint16_t CSimulatedLimiter::DefaultVendorId()
{
    // LIMITER_VENDOR_ID has to come from the build; the #error above stops compilation without it.
    return static_cast<uint16_t>(LIMITER_VENDOR_ID);
}

CSimulatedLimiter::CSimulatedLimiter(uint8_t ModelCode, uint16_t VendorId)
    : m_pDevice(new Device),
      m_pStream(new Stream)
{
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        // ApplyModelLocked expects the lock held, so it is taken here even though no other thread
        // exists yet.
        ApplyModelLocked(ModelCode);
        // The fields are in NextMinute's order: minute, hour, day, month, year minus 2000,
        // weekday.
        m_Clock = {0, 12, 1, 6, 24, 5};
        m_NextKeepAlive = std::chrono::steady_clock::now() + m_KeepAlivePeriod;
    }

    platform::CVirtualHidSetup Setup;
    Setup.VendorID = VendorId;
    Setup.ProductID = DefaultProductId;
    Setup.Strings = {{1, "Simulated"}, {2, "Limiter"}, {3, "SIM0001"}};
    Setup.InputReportByteLength = ReportLength;
    Setup.OutputReportByteLength = ReportLength;
    // The device is created only once the state is complete, so the first output report it hands
    // over finds the model in place.
    m_pDevice->hid = Device::Create(*this, Setup);
    m_Plugged = true;
    // Run starts last, after the device it pushes to exists.
    m_Thread = std::thread(&CSimulatedLimiter::Run, this);
}

CSimulatedLimiter::~CSimulatedLimiter()
{
    {
        std::unique_lock<std::mutex> Lock(m_Mutex);
        // Once m_Stop is set, OnOutputReport returns at once, and waiting for m_Sending lets a
        // push already running finish first.
        m_Stop = true;
        // A handler still sending uses the device.
        m_Changed.wait(Lock, [this] { return !m_Sending; });
    }
    m_Wake.notify_all();
    // Run checks m_Stop at the top of its loop and leaves after the wake-up.
    m_Thread.join();
    // The device thread may still hand over a report until the device is gone; stopped, the
    // limiter ignores it.
    m_pDevice->hid.reset();
}

void CSimulatedLimiter::Unplug()
{
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        m_Plugged = false;
        // Dropping m_LastReplyDue keeps replies after a replug from queuing behind ones that will
        // never be sent.
        m_Outbox.clear();
        m_LastReplyDue = TimePoint();
    }
    // The virtual device is removed outside the lock, the same way Run does it for a pending
    // unplug.
    m_pDevice->hid->Unplug();
    m_Wake.notify_all();
    m_Changed.notify_all();
}

void CSimulatedLimiter::Replug()
{
    // The device comes back first; only then does the limiter accept and queue reports again.
    m_pDevice->hid->Replug();
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        m_Plugged = true;
        m_NextKeepAlive = std::chrono::steady_clock::now() + m_KeepAlivePeriod;
        // After a replug the next tick sends the whole live state, and the stream restarts at
        // once.
        m_pStream->announce = true;
        m_pStream->next = std::chrono::steady_clock::now();
    }
    m_Wake.notify_all();
}

bool CSimulatedLimiter::IsPlugged() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Plugged;
}

std::string CSimulatedLimiter::DevicePath() const
{
    return m_pDevice->hid->Path();
}

void CSimulatedLimiter::SetOutputReportLength(uint16_t Length)
{
    // The new device copies the old setup and changes only the output report length, so strings
    // and IDs stay the same.
    platform::CVirtualHidSetup Setup = m_pDevice->hid->Setup();
    Setup.OutputReportByteLength = Length;
    std::unique_ptr<platform::CVirtualHid> Hid = Device::Create(*this, Setup);
    {
        std::unique_lock<std::mutex> Lock(m_Mutex);
        // The device thread sends without the lock: swap only while it does not.
        m_Changed.wait(Lock, [this] { return !m_Sending; });
        m_pDevice->hid.swap(Hid);
        // The new device counts as plugged in, even if the old one had been unplugged.
        m_Plugged = true;
    }
    m_Wake.notify_all();
    // The old device goes as an unplug does. Not under the lock: its device thread may still
    // be handing over a report, which takes it.
    Hid.reset();
}

// ---------------------------------------------------------------------------------------------
// State

std::vector<CSimulatedLimiter::Descriptor> CSimulatedLimiter::DefaultDescriptors(uint8_t ModelCode)
{
    const bool Lock = ModelCode == ZprLock;
    // Packs two signed bytes into one word, low byte first: Pair(-24, 6) is 0x06E8.
    auto Pair = [](int8_t Low, int8_t High) {
        return static_cast<int16_t>(static_cast<uint8_t>(Low) | (static_cast<uint8_t>(High) << 8));
    };
    std::vector<Descriptor> List;
    // The list position is the setting index that rc carries: index 8 is the limiter threshold and
    // index 9 the limiter output, which the stream reads.
    List.push_back({1, 1, 0, 255, "Settings version", 0, 0, 0});
    List.push_back({1, 1, 1, 2, "Weighting filter", 0, 0, 0});
    List.push_back({10, 1, 0, 60, "Sanction time", 0, 0, 0});
    List.push_back({5, 1, 0, 60, "Sanction reset", 0, 0, 0});
    List.push_back({1, 1, 0, 1, "Auto DST", 0, 0, 0});
    List.push_back({Pair(-24, 6), 3, -40, 20, "Threshold range", 0, 0, 0});
    // The lock model's levels travel offset by 120 dB: 60 to 120 dB is -60 to 0.
    List.push_back(Lock ? Descriptor{Pair(-60, 0), 3, -80, 10, "Output range", 0, 0, 0}
                        : Descriptor{Pair(-30, -3), 3, -60, 0, "Output range", 0, 0, 0});
    List.push_back({0x0002, 4, 0, 7, "Control flags", 0, 0, 0});
    List.push_back({-90, 5, -240, 60, "Limiter threshold", 0, 0, 0});
    List.push_back(Lock ? Descriptor{-300, 5, -600, 0, "Limiter output", 0, 0, 0}
                        : Descriptor{-100, 5, -600, 0, "Limiter output", 0, 0, 0});
    return List;
}

void CSimulatedLimiter::ApplyModelLocked(uint8_t ModelCode)
{
    // The feature bits follow CSystemInfo: 0x02 alone, or 0x02 together with 0x04 for the two
    // models named.
    const uint8_t Features = (ModelCode == Zpr3 || ModelCode == Zpr3Ts) ? 0x06 : 0x02;
    // Bytes 4 and 5 hold the serial number little-endian, so each model code gets its own serial
    // number.
    const uint16_t Serial = static_cast<uint16_t>(1000 + ModelCode);
    m_SystemInfo = {0,
                    50,
                    10,
                    Features,
                    static_cast<uint8_t>(Serial & 0xFF),
                    static_cast<uint8_t>(Serial >> 8),
                    5,
                    static_cast<uint8_t>(2024 - SerialYearBase),
                    ModelCode};
    m_Descriptors = DefaultDescriptors(ModelCode);
    m_BypassHasTime = true;
    m_ActiveSlot = 0;
    m_ActiveDay = 0;
    // An index equal to the bypass count means that no bypass is active.
    m_ActiveBypass = Bypasses;
    // A working week: normal from 00:00, reduced by 3 dB from 22:00, muted from 23:30.
    for (auto& Day : m_Timeslots)
        Day = {0, 0, 0, 0, 22, 3, 30, 23, 31};
    // Pending and committed tables start equal, so a commit with nothing set changes nothing.
    m_PendingTimeslots = m_Timeslots;
    for (auto& Entry : m_Bypasses)
        Entry.fill(0);
    m_PendingBypasses = m_Bypasses;
    // Live values from before the model change no longer override the new descriptors.
    m_LiveThresholdSet = false;
    m_LiveOutputSet = false;
}

bool CSimulatedLimiter::HasCalendarLocked() const
{
    // Byte 8 of the system record is the model code, so SetSystemInfo or SetModel can switch the
    // calendar on or off.
    return HasTimeslots(m_SystemInfo[8]);
}

void CSimulatedLimiter::SetModel(uint8_t ModelCode)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    ApplyModelLocked(ModelCode);
}

void CSimulatedLimiter::SetSystemInfo(const SystemInfo& Bytes)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_SystemInfo = Bytes;
}

CSimulatedLimiter::SystemInfo CSimulatedLimiter::GetSystemInfo() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_SystemInfo;
}

void CSimulatedLimiter::SetFirmwareVersion(uint8_t Tenths)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // The byte positions follow CSystemInfo's wire order: 1 is sw, 2 is hw, 3 the feature bits.
    m_SystemInfo[1] = Tenths;
}

void CSimulatedLimiter::SetHardwareVersion(uint8_t Tenths)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_SystemInfo[2] = Tenths;
}

void CSimulatedLimiter::SetFeatureBits(uint8_t Bits)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_SystemInfo[3] = Bits;
}

void CSimulatedLimiter::SetSerial(int Year, uint8_t Period, uint16_t Number)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_SystemInfo[4] = static_cast<uint8_t>(Number & 0xFF);
    m_SystemInfo[5] = static_cast<uint8_t>(Number >> 8);
    m_SystemInfo[6] = Period;
    // The year is stored as an offset from 2004: 2024 is stored as 20.
    m_SystemInfo[7] = static_cast<uint8_t>(Year - SerialYearBase);
}

void CSimulatedLimiter::SetDescriptors(const std::vector<Descriptor>& List)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Descriptors = List;
}

std::vector<CSimulatedLimiter::Descriptor> CSimulatedLimiter::GetDescriptors() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Descriptors;
}

void CSimulatedLimiter::SetBypassHasTime(bool HasTime)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_BypassHasTime = HasTime;
}

void CSimulatedLimiter::SetActive(uint8_t Slot, uint8_t Day, uint8_t Bypass)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_ActiveSlot = Slot;
    m_ActiveDay = Day;
    m_ActiveBypass = Bypass;
}

void CSimulatedLimiter::SetTimeslots(uint8_t Day, const DaySlots& Slots)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // std::array::at throws std::out_of_range for a day of 7 or more. Both tables are set, so the
    // change counts without a commit.
    m_Timeslots.at(Day) = Slots;
    m_PendingTimeslots.at(Day) = Slots;
}

CSimulatedLimiter::DaySlots CSimulatedLimiter::GetTimeslots(uint8_t Day, bool Committed) const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // Committed reads what GetSlots answers; otherwise it reads what SetSlots has written since
    // the last commit.
    return Committed ? m_Timeslots.at(Day) : m_PendingTimeslots.at(Day);
}

void CSimulatedLimiter::SetBypass(uint8_t Index, const Bypass& Entry)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Bypasses.at(Index) = Entry;
    m_PendingBypasses.at(Index) = Entry;
}

CSimulatedLimiter::Bypass CSimulatedLimiter::GetBypass(uint8_t Index, bool Committed) const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return Committed ? m_Bypasses.at(Index) : m_PendingBypasses.at(Index);
}

void CSimulatedLimiter::SetClock(const Clock& Bytes)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Clock = Bytes;
    // The next tick sends the clock event, and the minute counts from this moment.
    m_pStream->clockSet = true;
    m_pStream->minuteTicks = 0;
}

CSimulatedLimiter::Clock CSimulatedLimiter::GetClock() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Clock;
}

CSimulatedLimiter::Clock CSimulatedLimiter::NextMinute(const Clock& Time)
{
    Clock Next = Time; // minute, hour, day, month, year - 2000, weekday
    // The fields roll over one after another: minute 59, hour 23, day 31, month 12 becomes minute
    // 0, hour 0, day 1, month 1 with the year byte one higher.
    if (++Next[0] < 60)
        return Next;
    Next[0] = 0;
    if (++Next[1] < 24)
        return Next;
    Next[1] = 0;
    // The weekday moves on with every new day, wrapping from 6 back to 0.
    Next[5] = static_cast<uint8_t>((Next[5] + 1) % 7);
    if (++Next[2] <= DaysInMonth(Next[3], 2000 + Next[4]))
        return Next;
    Next[2] = 1;
    if (++Next[3] <= 12)
        return Next;
    Next[3] = 1;
    ++Next[4];
    return Next;
}

void CSimulatedLimiter::SetUserData(const Clock& Stamp, const std::string& Name)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_UserStamp = Stamp;
    // The name is cut to 50 bytes, the most that a 0x20 reply carries.
    m_UserName = Name.substr(0, MaxNameBytes);
}

std::string CSimulatedLimiter::GetUserName() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_UserName;
}

CSimulatedLimiter::Clock CSimulatedLimiter::GetUserStamp() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_UserStamp;
}

std::vector<uint8_t> CSimulatedLimiter::GetLastValue(uint8_t Cmd) const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    const auto It = m_LastValues.find(Cmd);
    // A command that was never written gives an empty vector.
    return It == m_LastValues.end() ? std::vector<uint8_t>() : It->second;
}

// ---------------------------------------------------------------------------------------------
// Events and unsolicited reports

void CSimulatedLimiter::SetKeepAlivePeriod(int PeriodMs)
{
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        // A negative period becomes 0, and with 0 Run sends no keep-alives at all.
        m_KeepAlivePeriod = std::chrono::milliseconds(std::max(PeriodMs, 0));
        m_NextKeepAlive = std::chrono::steady_clock::now() + m_KeepAlivePeriod;
    }
    m_Wake.notify_all();
}

void CSimulatedLimiter::SetEventStream(bool On, bool Debug, uint32_t Seed)
{
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        Stream& S = *m_pStream;
        // Every stream field goes back to its start value, so the same seed replays the same
        // signal.
        S = Stream();
        S.on = On;
        S.debug = Debug;
        S.random = Seed;
        S.next = std::chrono::steady_clock::now();
    }
    m_Wake.notify_all();
}

void CSimulatedLimiter::SendEvents(const std::vector<Event>& Events)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    QueueEventsLocked(Events, std::chrono::steady_clock::now());
    m_Wake.notify_all();
}

void CSimulatedLimiter::QueueEventsLocked(const std::vector<Event>& Events, TimePoint Due)
{
    // Events go out in reports of at most EventsPerReport each.
    for (size_t First = 0; First < Events.size(); First += EventsPerReport)
    {
        const size_t Last = std::min(Events.size(), First + EventsPerReport);
        std::vector<uint8_t> Payload;
        for (size_t i = First; i < Last; ++i)
        {
            Payload.push_back(Events[i].id);
            // Each event takes 3 bytes: the id, then its value little-endian.
            Put16(Payload, static_cast<uint16_t>(Events[i].data));
        }
        // cnt is the payload's byte count, three times the number of events in the report.
        QueueEventReportLocked(static_cast<uint8_t>(Payload.size()), Payload, Due);
    }
}

void CSimulatedLimiter::SendEventReport(uint8_t Cnt, const std::vector<uint8_t>& Payload)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    QueueEventReportLocked(Cnt, Payload, std::chrono::steady_clock::now());
    m_Wake.notify_all();
}

void CSimulatedLimiter::QueueEventReportLocked(uint8_t Cnt, const std::vector<uint8_t>& Payload,
                                               TimePoint Due)
{
    // While unplugged, events are dropped rather than queued.
    if (m_Plugged)
        m_Outbox.emplace(Due, Frame(CmdEvents, 0, Cnt, Payload));
}

void CSimulatedLimiter::SendDebugReport(uint8_t Rc, const std::vector<uint8_t>& Payload)
{
    // rc carries the caller's value, and cnt is the payload size cut to 8 bits.
    Queue(Frame(CmdDebug, Rc, static_cast<uint8_t>(Payload.size()), Payload),
          std::chrono::steady_clock::now());
}

void CSimulatedLimiter::SendReply(uint8_t Cmd, uint8_t Rc, const std::vector<uint8_t>& Payload)
{
    Queue(Frame(Cmd, Rc, static_cast<uint8_t>(Payload.size()), Payload),
          std::chrono::steady_clock::now());
}

void CSimulatedLimiter::Queue(Report Bytes, TimePoint Due)
{
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        if (m_Plugged)
            m_Outbox.emplace(Due, std::move(Bytes));
    }
    m_Wake.notify_all();
}

bool CSimulatedLimiter::WaitUntilSent(int TimeoutMs)
{
    std::unique_lock<std::mutex> Lock(m_Mutex);
    // True once nothing is queued and no push is still running; false when the timeout passes
    // first.
    return m_Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                              [this] { return m_Outbox.empty() && !m_Sending; });
}

CSimulatedLimiter::Report CSimulatedLimiter::Frame(uint8_t Cmd, uint8_t Rc, uint8_t Cnt,
                                                   const std::vector<uint8_t>& Payload)
{
    // Byte 0, the report ID, stays 0, and so does every byte after the payload.
    Report Bytes(ReportLength, 0);
    Bytes[PosCmd] = Cmd;
    Bytes[PosRc] = Rc;
    Bytes[PosCnt] = Cnt;
    // cnt is taken as given, so it may differ from the bytes copied; payload beyond the capacity
    // is cut off.
    std::copy_n(Payload.begin(), std::min<size_t>(Payload.size(), PayloadCapacity),
                Bytes.begin() + PosPayload);
    return Bytes;
}

// ---------------------------------------------------------------------------------------------
// Live event stream

int16_t CSimulatedLimiter::CurrentThresholdLocked() const
{
    if (m_LiveThresholdSet)
        return m_LiveThreshold;
    // Without a live 0x50 value, the threshold is setting 8's value, or 0 when the list is shorter
    // than that.
    return m_Descriptors.size() > 8 ? m_Descriptors[8].value : int16_t{0};
}

int16_t CSimulatedLimiter::CurrentOutputLocked() const
{
    if (m_LiveOutputSet)
        return m_LiveOutput;
    return m_Descriptors.size() > 9 ? m_Descriptors[9].value : int16_t{0};
}

std::vector<CSimulatedLimiter::Event> CSimulatedLimiter::StreamTickLocked()
{
    Stream& S = *m_pStream;
    std::vector<Event> Out;
    // Every event value is cut to 16 bits.
    auto Add = [&Out](uint8_t Id, int Data) { Out.push_back({Id, static_cast<int16_t>(Data)}); };
    // A periodic event goes out on ticks divisible by its period, and on every tick while the
    // whole state is being announced.
    auto Every = [&S](int Ticks) { return S.announce || S.tick % Ticks == 0; };
    const bool Lock = m_SystemInfo[8] == ZprLock;
    const bool Calendar = HasCalendarLocked();
    // The active slot counts only with a calendar and with day and slot in range.
    const bool SlotKnown = Calendar && m_ActiveDay < Days && m_ActiveSlot < SlotsPerDay;

    // The limiter's clock runs while it streams; the display follows each minute.
    if (S.minuteTicks >= TicksPerMinute)
    {
        // The clock advances only while the stream runs; a clock set through SetClock or 0x02 also
        // restarts the minute count.
        m_Clock = NextMinute(m_Clock);
        S.minuteTicks = 0;
        S.clockSet = true;
    }
    ++S.minuteTicks;
    if (S.announce || S.clockSet)
        Add(EventClock, m_Clock[1] * 100 + m_Clock[0]);
    if (S.tick % TicksPerSecond == 0)
        S.colon = !S.colon;
    if (Every(TicksPerSecond))
    {
        Add(EventColon, S.colon ? 1 : 0);
        // Slot 0 lights 0x20 and slot 2 lights 0x80; with no known slot every timeslot lamp is
        // off.
        Add(EventTimeslotLamps, SlotKnown ? LampFirstTimeslot << m_ActiveSlot : 0);
    }
    if (Calendar && Every(CalendarTicks))
    {
        // Day in the high byte and slot in the low byte: day 2, slot 1 is 513.
        Add(EventTimeslot, (m_ActiveDay << 8) | m_ActiveSlot);
        Add(EventBypass, m_ActiveBypass);
    }
    const int Threshold = CurrentThresholdLocked();
    const int Output = CurrentOutputLocked();
    // On the lock model the meters are relative to this alarm level.
    const int AlarmLevel = Output + LockOffset;
    if (Every(CurrentValueTicks))
    {
        Add(EventThreshold, Threshold);
        Add(EventOutput, Output);
        if (Lock)
            Add(EventAlarmLevel, AlarmLevel);
    }

    // Music: phrases of a few seconds at one loudness, a beat on top, a little noise apiece.
    if (--S.phraseTicks <= 0)
    {
        // Each phrase picks a loudness between -30 and -2 dB for a whole number of seconds.
        S.target = S.Uniform(-300, -20);
        S.phraseTicks = S.Uniform(2, 8) * TicksPerSecond;
    }
    // Loudness moves toward the target by at most 0.5 dB per tick, so phrase changes glide.
    S.loudness += std::clamp(S.target - S.loudness, -5, 5);
    // On a beat the punch jumps to 4 to 9 dB; between beats it decays toward 0.
    S.punch = S.tick % BeatTicks == 0 ? S.Uniform(40, 90) : std::max(0, S.punch - 12);
    // Each channel gets its own noise and is held within -40 to +10 dB.
    const int Left = std::clamp(S.loudness + S.punch + S.Uniform(-20, 20), -400, 100);
    const int Right = std::clamp(S.loudness + S.punch + S.Uniform(-20, 20), -400, 100);
    const int Peak = std::max(Left, Right);
    // The sum of both channels: 3 dB above the louder one when they are equal.
    const int Fast = Peak + std::max(0, 30 - (Peak - std::min(Left, Right)));
    // Moves an eighth of the way toward Fast each tick: from -400 toward -70 it goes to -359. The
    // integer division leaves a gap of up to 7 tenths.
    S.average += (Fast - S.average) / 8;
    // Reduction takes what goes over the limit at once and lets go by 10 dB a second.
    const int Target = std::min(0, -Peak);
    // A peak of 30 pulls a reduction of 0 straight to -30; once the peak is back under the limit,
    // the reduction climbs by 5 tenths per tick.
    S.reduction = Target < S.reduction ? Target : std::min(Target, S.reduction + 5);

    if (Lock)
    {
        // The lock model sends absolute levels, held within 60 to 120 dB: an alarm level of 900
        // and an average of -100 give 800.
        Add(EventLevel, std::clamp(AlarmLevel + S.average, LockLevelMin, LockLevelMax));
        Add(EventFastLevel, std::clamp(AlarmLevel + Fast, LockLevelMin, LockLevelMax));
    }
    else
    {
        Add(EventLeftLevel, Left);
        Add(EventRightLevel, Right);
        Add(EventReduction, S.reduction);
    }
    if (Every(StatusLampTicks))
    {
        uint8_t Lamps = 0;
        // Each lamp tests its own threshold, so several lamps can light together.
        Lamps |= S.reduction < 0 ? LampReduction : 0;
        Lamps |= Calendar && m_ActiveBypass < Bypasses ? LampBypass : 0;
        Lamps |= Fast > -300 ? LampDetect : 0;
        Lamps |= S.average > 0 ? LampSanction : 0;
        Lamps |= Fast > -30 ? LampWarning : 0;
        Lamps |= Fast > 60 ? LampOverload : 0;
        Add(EventStatusLamps, Lamps);
    }

    if (S.debug)
    {
        // A day's slots are 3 bytes each (minute, hour, level), so a slot's level sits at 3 × slot
        // + 2.
        const int Level = SlotKnown ? m_Timeslots[m_ActiveDay][3 * m_ActiveSlot + 2] : 0;
        // A level of 3 gives -30; a level of 31 or more mutes, which is sent as -600.
        const int SlotReduction = Level >= MuteLevel ? -600 : -10 * Level;
        Add(MeasuredTimeslotReduction, SlotReduction);
        Add(MeasuredThreshold, Threshold);
        Add(MeasuredOutput, Output);
        Add(MeasuredAttenuation, 0);
        Add(MeasuredLeftPeak, Left);
        Add(MeasuredRightPeak, Right);
        Add(MeasuredAverage, S.average);
        Add(MeasuredFast, Fast);
        Add(MeasuredOvershoot, std::max(0, Fast));
        Add(MeasuredReduction, S.reduction);
        Add(MeasuredMicAverage, S.average - 60);
        // Last: it is the one that moves the window's plot, with the set complete.
        Add(MeasuredTotalReduction, std::max(-600, S.reduction + SlotReduction));
    }
    // One announcement covers a single tick; afterwards only the periodic schedule applies.
    S.announce = false;
    S.clockSet = false;
    ++S.tick;
    return Out;
}

// ---------------------------------------------------------------------------------------------
// Faults and latency

void CSimulatedLimiter::InjectFault(Fault Kind, int Value, int Count, int OnlyCmd)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // A skip of 0 means the fault applies to the next request that matches.
    m_Faults.push_back({Kind, Value, Count, OnlyCmd, 0});
}

void CSimulatedLimiter::InjectFaultAfter(int Skip, Fault Kind, int Value, int Count, int OnlyCmd)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // The first Skip requests that match pass unchanged; only then does the fault apply.
    m_Faults.push_back({Kind, Value, Count, OnlyCmd, Skip});
}

void CSimulatedLimiter::ClearFaults()
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Faults.clear();
}

void CSimulatedLimiter::SetReplyDelay(int MinMs, int MaxMs, uint32_t Seed)
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_ReplyDelayMinMs = std::max(MinMs, 0);
    // A negative minimum becomes 0, and the maximum is raised to the minimum if it lies below it.
    m_ReplyDelayMaxMs = std::max(MaxMs, m_ReplyDelayMinMs);
    m_ReplyDelayRandom = Seed;
}

void CSimulatedLimiter::SetReportLatency(std::chrono::milliseconds Latency)
{
    // The same latency is set for both directions of the virtual device.
    m_pDevice->hid->SetOutputLatency(Latency);
    m_pDevice->hid->SetInputLatency(Latency);
}

// ---------------------------------------------------------------------------------------------
// Log

std::vector<CSimulatedLimiter::Request> CSimulatedLimiter::GetRequests() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // Returns a copy, so the caller may read it while requests keep arriving.
    return m_Log;
}

size_t CSimulatedLimiter::GetRequestCount() const
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Log.size();
}

void CSimulatedLimiter::ClearLog()
{
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Log.clear();
}

bool CSimulatedLimiter::WaitForRequests(size_t Count, int TimeoutMs) const
{
    std::unique_lock<std::mutex> Lock(m_Mutex);
    // Unplugged requests are logged too, so they count here.
    return m_Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                              [&] { return m_Log.size() >= Count; });
}

// ---------------------------------------------------------------------------------------------
// The device's own thread

// Answered here, on the device thread: a hand-over to the limiter's thread would cost a wake-up
// per request. What is due now goes out from here too, unless the limiter's thread is sending
// (order), or the limiter is going away. The limiter's thread is woken only when something is
// left for it: a reply due later, or an unplug.
void CSimulatedLimiter::OnOutputReport(const uint8_t* pData, size_t Length)
{
    std::unique_lock<std::mutex> Lock(m_Mutex);
    // A report handed over after the destructor has begun is neither logged nor answered.
    if (m_Stop)
        return;
    const TimePoint Now = std::chrono::steady_clock::now();
    // The reply is queued with its due time; with no delay it is already due now.
    Answer(Report(pData, pData + Length), Now);
    // When Run is pushing, this sends nothing and leaves the due reports to Run, which keeps the
    // order.
    SendDueLocked(Lock, Now);
    // Run is woken only when something is left for it: a report due later, or an unplug that only
    // Run carries out.
    const bool LeftOver = !m_Outbox.empty() || m_UnplugPending;
    Lock.unlock();
    // WaitForRequests and WaitUntilSent wait on m_Changed.
    m_Changed.notify_all();
    if (LeftOver)
        m_Wake.notify_all();
}

bool CSimulatedLimiter::SendDueLocked(std::unique_lock<std::mutex>& Lock, TimePoint Now)
{
    // Only one thread pushes at a time. The other returns false and leaves the outbox alone, so
    // reports cannot overtake each other.
    if (m_Sending)
        return false;
    std::vector<Report> Due;
    // Reports come off the outbox in due order, and each is removed before the lock is released.
    while (!m_Outbox.empty() && m_Outbox.begin()->first <= Now)
    {
        Due.push_back(std::move(m_Outbox.begin()->second));
        m_Outbox.erase(m_Outbox.begin());
    }
    if (Due.empty())
        return false;
    // Sent without the lock: the platform may take its own locks on the way.
    m_Sending = true;
    // The lock is released for the pushes, and m_Sending keeps the other thread from sending
    // meanwhile.
    Lock.unlock();
    for (const Report& Bytes : Due)
        m_pDevice->hid->PushInputReport(Bytes);
    Lock.lock();
    // Cleared under the lock again; the callers then notify m_Changed for anyone waiting for the
    // push to end.
    m_Sending = false;
    return true;
}

void CSimulatedLimiter::Run()
{
    std::unique_lock<std::mutex> Lock(m_Mutex);
    while (!m_Stop)
    {
        TimePoint Now = std::chrono::steady_clock::now();

        // An Unplug fault sets this while Answer holds the lock on the device thread; the device
        // is removed here instead.
        if (m_UnplugPending)
        {
            // As Unplug does: the device goes without the lock held.
            m_UnplugPending = false;
            Lock.unlock();
            m_pDevice->hid->Unplug();
            Lock.lock();
            continue;
        }

        // Nothing is sent while unplugged, and a period of 0 turns keep-alives off.
        const bool KeepAlive = m_Plugged && m_KeepAlivePeriod.count() > 0;
        if (KeepAlive && Now >= m_NextKeepAlive)
        {
            // A keep-alive is a single event: id 0x01 with value 0.
            QueueEventReportLocked(3, {EventKeepAlive, 0, 0}, Now);
            m_NextKeepAlive = Now + m_KeepAlivePeriod;
        }
        const bool Streaming = m_Plugged && m_pStream->on;
        if (Streaming && Now >= m_pStream->next)
        {
            QueueEventsLocked(StreamTickLocked(), Now);
            // A late device thread skips ticks instead of bunching them.
            const auto Period = std::chrono::milliseconds(EventTickMs);
            // With period P, a tick due at t0 but run at t0 + 3P schedules the next one at t0 +
            // 3.5P, so the missed ticks are dropped rather than sent back to back.
            m_pStream->next = std::max(m_pStream->next + Period, Now + Period / 2);
        }

        // After a push, the loop looks again at once, since time has passed and more may be due.
        if (SendDueLocked(Lock, Now))
        {
            m_Changed.notify_all();
            continue;
        }

        TimePoint Next = TimePoint::max();
        // While the device thread is pushing, its own notify wakes this loop, so the outbox's due
        // time is not waited for here.
        if (!m_Outbox.empty() && !m_Sending) // the sender notifies when done
            Next = m_Outbox.begin()->first;
        if (KeepAlive)
            Next = std::min(Next, m_NextKeepAlive);
        if (Streaming)
            Next = std::min(Next, m_pStream->next);
        // Every change that matters notifies: wake up and look again.
        if (Next == TimePoint::max())
            m_Wake.wait(Lock);
        else
            m_Wake.wait_until(Lock, Next);
    }
}

// Called on the device thread with the lock held.
void CSimulatedLimiter::Answer(const Report& Received, TimePoint Now)
{
    // Bytes beyond the report read as 0, as a device's buffer would: in the header as well.
    auto At = [&Received](size_t Pos) {
        // A short report reads as zero-filled, so even a missing header gives cmd 0.
        return Pos < Received.size() ? Received[Pos] : uint8_t{0};
    };
    Request Entry;
    Entry.cmd = At(PosCmd);
    Entry.rc = At(PosRc);
    Entry.cnt = At(PosCnt);
    // Number of bytes received past the header; 0 for a report of 4 bytes or fewer.
    const size_t Available = Received.size() - std::min(Received.size(), PosPayload);
    const auto Payload = Received.end() - static_cast<std::ptrdiff_t>(Available);
    // The log keeps at most cnt payload bytes, and never more than arrived.
    Entry.payload.assign(Payload, Payload + std::min<size_t>(Entry.cnt, Available));
    Entry.report = Received;
    m_Log.push_back(Entry);
    // Notified under the lock, so a waiter sees the entry as soon as the lock is released.
    m_Changed.notify_all();
    // An unplugged limiter logs the request but answers nothing.
    if (!m_Plugged)
        return;

    // Handle reads the whole capacity, so bytes that did not arrive read as 0.
    std::vector<uint8_t> In(PayloadCapacity, 0);
    std::copy_n(Payload, std::min<size_t>(Available, PayloadCapacity), In.begin());
    std::vector<uint8_t> Out;
    const bool Ok = Handle(Entry.cmd, Entry.rc, Entry.cnt, In.data(), Out);
    uint8_t Cmd = Entry.cmd;
    // Faults below may still change cmd, rc and cnt after Handle has run.
    uint8_t Rc = Ok ? RcOk : RcFailed;
    uint8_t Cnt = static_cast<uint8_t>(Out.size());
    // Not before the reply to the request before: the limiter answers one request after another.
    const std::chrono::milliseconds Busy(
        NextUniform(m_ReplyDelayRandom, m_ReplyDelayMinMs, m_ReplyDelayMaxMs));
    // With the last reply due at T + 30 ms, a request at T and a delay of 10 ms, the reply is due
    // at T + 40 ms.
    const TimePoint InOrder = std::max(Now, m_LastReplyDue) + Busy;
    TimePoint Due = InOrder;

    for (auto It = m_Faults.begin(); It != m_Faults.end();)
    {
        // An onlyCmd below 0 applies the fault to every command.
        if (It->onlyCmd >= 0 && It->onlyCmd != Entry.cmd)
        {
            ++It;
            continue;
        }
        // A skipped request still counts down the skip even though the fault does not apply.
        if (It->skip > 0)
        {
            --It->skip;
            ++It;
            continue;
        }
        switch (It->kind)
        {
            // The reply is never queued, and m_LastReplyDue keeps its earlier value.
            case Fault::NoReply: Due = TimePoint::max(); break;
            case Fault::LateReply:
                // Skipped when another fault already dropped the reply; a delayed reply also
                // delays every reply after it.
                if (Due != TimePoint::max())
                    Due += std::chrono::milliseconds(It->value);
                break;
            // The reply carries another command's code, never an event or debug code.
            case Fault::WrongEcho: Cmd = WrongEcho(Cmd); break;
            case Fault::RcZero: Rc = RcFailed; break;
            // Only the cnt byte changes; the payload stays as Handle built it.
            case Fault::WrongCnt: Cnt = static_cast<uint8_t>(It->value); break;
            case Fault::StaleReplyFirst:
                // An empty reply for the code in Value is queued first, at the in-order time,
                // ahead of the real reply.
                m_Outbox.emplace(InOrder, Frame(static_cast<uint8_t>(It->value), RcOk, 0, {}));
                break;
            case Fault::Unplug:
                Due = TimePoint::max();
                m_Plugged = false;
                m_Outbox.clear();
                m_LastReplyDue = TimePoint();
                // Queued replies are dropped and the device is removed by Run; OnOutputReport
                // wakes Run for it.
                m_UnplugPending = true;
                break;
        }
        // A count of 0 or less keeps the fault for every later match; a positive count removes it
        // when it runs out.
        if (It->count > 0 && --It->count == 0)
            It = m_Faults.erase(It);
        else
            ++It;
    }
    if (Due != TimePoint::max())
    {
        // The next reply is queued no earlier than this one.
        m_Outbox.emplace(Due, Frame(Cmd, Rc, Cnt, Out));
        m_LastReplyDue = Due;
    }
}

// Called with the lock held. The payload pointer covers the whole capacity.
bool CSimulatedLimiter::Handle(uint8_t Cmd, uint8_t Rc, uint8_t Cnt, const uint8_t* p,
                               std::vector<uint8_t>& Out)
{
    // Returns false for an unknown command, a bad rc or cnt, or a calendar command on a model
    // without a calendar; Out becomes the reply payload.
    const bool Calendar = HasCalendarLocked();
    switch (Cmd)
    {
        case CmdSystemInfo:
            // The tool identifies the limiter first on connecting: tell it the whole live state
            // instead of leaving the clock unknown until the next minute.
            m_pStream->announce = true;
            // The 16 system bytes go out unchanged, in CSystemInfo's order.
            Out.assign(m_SystemInfo.begin(), m_SystemInfo.end());
            return true;
        case CmdGetClock: Out.assign(m_Clock.begin(), m_Clock.end()); return true;
        case CmdSetClock:
            // The new clock is taken only with exactly 6 bytes, in the order minute, hour, day,
            // month, year minus 2000, weekday.
            if (Cnt != 6)
                return false;
            std::copy_n(p, 6, m_Clock.begin());
            m_pStream->clockSet = true;
            m_pStream->minuteTicks = 0;
            return true;
        case CmdDescriptor:
        {
            // An index past the list gets rc 1 with cnt 0, which ends the tool's reading of
            // descriptors.
            if (Rc >= m_Descriptors.size())
                return true; // an empty reply ends the list
            const Descriptor& D = m_Descriptors[Rc];
            // The layout matches CLimiterSetting's reader: value 0-1, type 2, bytes 3 and 4,
            // minimum 5-6, maximum 7-8, byte 9, name from 10.
            Put16(Out, static_cast<uint16_t>(D.value));
            Out.push_back(D.type);
            Out.push_back(D.byte3);
            Out.push_back(D.byte4);
            Put16(Out, static_cast<uint16_t>(D.minimum));
            Put16(Out, static_cast<uint16_t>(D.maximum));
            Out.push_back(D.byte9);
            // The name is cut to the room left after the 10 fixed bytes.
            const size_t Room = PayloadCapacity - Out.size();
            const std::string Name = D.name.substr(0, Room);
            Out.insert(Out.end(), Name.begin(), Name.end());
            // A name that fills the payload goes out without a terminator.
            if (Out.size() < PayloadCapacity)
                Out.push_back(0);
            return true;
        }
        case CmdGetValue:
        {
            if (Rc >= m_Descriptors.size())
                return false;
            const Descriptor& D = m_Descriptors[Rc];
            Put16(Out, static_cast<uint16_t>(D.value));
            // Only types 3 to 6 send both bytes; any other type sends only the low byte.
            if (!(D.type >= 3 && D.type <= 6))
                Out.resize(1); // an 8-bit value travels alone
            return true;
        }
        case CmdSetValue:
        {
            if (Rc >= m_Descriptors.size() || Cnt < 1 || Cnt > 2)
                return false;
            Descriptor& D = m_Descriptors[Rc];
            // With cnt 2 the word is read signed; with cnt 1 the byte is not sign-extended, so FF
            // gives 255.
            D.value = Cnt == 2 ? Get16(p) : static_cast<int16_t>(p[0]);
            // A write to setting 8 or 9 makes the descriptor's value count again over the live
            // 0x50 or 0x51 value.
            m_LiveThresholdSet = m_LiveThresholdSet && Rc != 8;
            m_LiveOutputSet = m_LiveOutputSet && Rc != 9;
            return true;
        }
        case CmdEcho:
            // The echo returns the first cnt payload bytes as received, with zeros for any that
            // did not arrive.
            if (Cnt > PayloadCapacity)
                return false;
            Out.assign(p, p + Cnt);
            return true;
        case CmdGetUser:
            if (!Calendar)
                return false;
            // The 6-byte stamp comes first, then the name, as in user_data_t.
            Out.assign(m_UserStamp.begin(), m_UserStamp.end());
            Out.insert(Out.end(), m_UserName.begin(), m_UserName.end());
            // A name of 50 bytes fills its field and gets no NUL.
            if (m_UserName.size() < MaxNameBytes)
                Out.push_back(0);
            return true;
        case CmdSetUser:
        {
            if (!Calendar || Cnt < 1 || Cnt > PayloadCapacity)
                return false;
            // The name ends at the first NUL or after cnt bytes.
            const uint8_t* pEnd = std::find(p, p + Cnt, 0);
            m_UserName.assign(p, pEnd);
            m_UserName.resize(std::min(m_UserName.size(), MaxNameBytes));
            // The stamp is the limiter's clock at the moment of writing, not anything sent in the
            // request.
            m_UserStamp = m_Clock;
            return true;
        }
        case CmdCalendar:
            if (!Calendar)
                return false;
            // The order is as in calendar_info_t; the days, slots and bypasses are fixed at 7, 3
            // and 10.
            Out = {Days,          SlotsPerDay,  static_cast<uint8_t>(m_BypassHasTime ? 1 : 0),
                   Bypasses,      m_ActiveSlot, m_ActiveDay,
                   m_ActiveBypass};
            return true;
        case CmdGetSlots:
            if (!Calendar || Rc >= Days)
                return false;
            // Reads the committed table; pending writes do not show until the 0x43 commit.
            Out.assign(m_Timeslots[Rc].begin(), m_Timeslots[Rc].end());
            return true;
        case CmdSetSlots:
            if (!Calendar || Rc >= Days || Cnt != 3 * SlotsPerDay)
                return false;
            // The day's 9 bytes go into the pending table only.
            std::copy_n(p, 3 * SlotsPerDay, m_PendingTimeslots[Rc].begin());
            return true;
        case CmdCommitSlots:
            if (!Calendar)
                return false;
            // Every day is committed at once, including days that were never written.
            m_Timeslots = m_PendingTimeslots;
            return true;
        case CmdGetBypass:
        {
            if (!Calendar || Rc >= Bypasses)
                return false;
            const Bypass& E = m_Bypasses[Rc];
            // Entry bytes 0-4 are the start point and 5-9 the end point; date-only mode sends
            // bytes 2-4 and 7-9.
            if (m_BypassHasTime)
                Out.assign(E.begin(), E.end());
            else // date-only: day, month, year of start and end
                Out = {E[2], E[3], E[4], E[7], E[8], E[9]};
            return true;
        }
        case CmdSetBypass:
        {
            // The required cnt follows the bypass format: 10 bytes with times, 6 bytes for dates
            // only.
            if (!Calendar || Rc >= Bypasses || Cnt != (m_BypassHasTime ? 10 : 6))
                return false;
            Bypass& E = m_PendingBypasses[Rc];
            if (m_BypassHasTime)
            {
                std::copy_n(p, 10, E.begin());
            }
            else
            {
                // Date-only writes set minutes and hours to 0.
                E = {0, 0, p[0], p[1], p[2], 0, 0, p[3], p[4], p[5]};
            }
            return true;
        }
        case CmdCommitBypasses:
            if (!Calendar)
                return false;
            // Every bypass is committed at once.
            m_Bypasses = m_PendingBypasses;
            return true;
        default:
            // Commands outside the stored ranges get rc 0.
            if (!IsStoredValueCommand(Cmd))
                return false;
            // Each stored command keeps only its latest payload, which GetLastValue returns.
            m_LastValues[Cmd].assign(p, p + std::min<size_t>(Cnt, PayloadCapacity));
            // A 0x50 or 0x51 value overrides the matching descriptor in the stream only when it
            // carries at least 2 bytes.
            if (Cmd == CmdLiveThreshold && Cnt >= 2)
            {
                m_LiveThreshold = Get16(p);
                m_LiveThresholdSet = true;
            }
            if (Cmd == CmdLiveOutput && Cnt >= 2)
            {
                m_LiveOutput = Get16(p);
                m_LiveOutputSet = true;
            }
            return true;
    }
}
