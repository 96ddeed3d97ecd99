#pragma once

// A simulated limiter: an in-process virtual HID device that answers the limiter's side of
// the command set from its own state, on a thread of its own, the way the device would. It
// encodes and decodes its frames by itself, byte by byte, so that it checks the tool's
// encoders instead of sharing them. Faults are injected on demand; every request received is
// logged with its bytes.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSimulatedLimiter
{
public:
    static constexpr int ReportLength = 65; // report ID included
    static constexpr int PayloadCapacity = ReportLength - 4;
    static constexpr int EventsPerReport = PayloadCapacity / 3;
    static constexpr uint16_t DefaultProductId = 0x0010;
    static constexpr int DefaultKeepAlivePeriodMs = 1000;
    static constexpr int EventTickMs = 50; // the live event stream's step: levels at 20 Hz

    enum Model : uint8_t
    {
        Zpr2 = 0,
        Zpr2Ts = 1,
        Zpr3 = 2,
        Zpr3Ts = 3,
        ZprLock = 4
    };

    enum class Fault
    {
        NoReply, // the request is swallowed
        LateReply, // the reply comes Value ms late; the replies after it wait behind it
        WrongEcho, // the reply carries another command code
        RcZero, // the reply reports failure
        WrongCnt, // the reply's cnt is Value (payload bytes beyond the real ones are 0)
        StaleReplyFirst, // a reply to another command (Value: its code) goes out just before
        Unplug, // the request is logged, then the limiter is unplugged instead of replying
    };

    // One setting descriptor as the limiter keeps it (command 0x04).
    struct Descriptor
    {
        int16_t value = 0;
        uint8_t type = 1; // 3 to 6: 16-bit value
        int16_t minimum = 0;
        int16_t maximum = 0;
        std::string name;
        uint8_t byte3 = 0;
        uint8_t byte4 = 0;
        uint8_t byte9 = 0;
    };

    // One request as it arrived: the frame header, the payload it claims, the whole report.
    // Header bytes beyond a short report read as 0.
    struct Request
    {
        uint8_t cmd = 0;
        uint8_t rc = 0;
        uint8_t cnt = 0;
        std::vector<uint8_t> payload; // cnt bytes, as far as the report holds them
        std::vector<uint8_t> report; // the output report, report ID first
    };

    struct Event
    {
        uint8_t id = 0;
        int16_t data = 0;
    };

    using SystemInfo = std::array<uint8_t, 16>;
    using Clock = std::array<uint8_t, 6>; // minute, hour, day, month, year - 2000, weekday
    using DaySlots = std::array<uint8_t, 9>; // three times minute, hour, level
    using Bypass = std::array<uint8_t, 10>; // start and end: minute, hour, day, month, year

    // Plugged in at once as a device with the given vendor ID and product 0x0010.
    explicit CSimulatedLimiter(uint8_t ModelCode = Zpr3Ts, uint16_t VendorId = DefaultVendorId());
    CSimulatedLimiter(const CSimulatedLimiter&) = delete;
    CSimulatedLimiter& operator=(const CSimulatedLimiter&) = delete;
    ~CSimulatedLimiter();

    static uint16_t DefaultVendorId();

    // Unplug: gone from the device sets, I/O fails; nothing is sent. Replug brings it back
    // under the same path with its state kept.
    void Unplug();
    void Replug();
    bool IsPlugged() const;
    std::string DevicePath() const;
    // Output report length, report ID included (ReportLength until set). The device is replaced
    // by a new one of that length, plugged in, with the state kept: connect afterwards.
    void SetOutputReportLength(uint16_t Length);

    // Model presets: system information, the ten descriptors, calendar and schedule.
    void SetModel(uint8_t ModelCode);
    void SetSystemInfo(const SystemInfo& Bytes);
    SystemInfo GetSystemInfo() const;
    void SetFirmwareVersion(uint8_t Tenths);
    void SetHardwareVersion(uint8_t Tenths);
    void SetFeatureBits(uint8_t Bits);
    void SetSerial(int Year, uint8_t Period, uint16_t Number);

    void SetDescriptors(const std::vector<Descriptor>& List);
    std::vector<Descriptor> GetDescriptors() const;
    static std::vector<Descriptor> DefaultDescriptors(uint8_t ModelCode);

    // Calendar layout; timeslot days, slots per day and bypass count are fixed at 7, 3 and 10.
    void SetBypassHasTime(bool HasTime);
    void SetActive(uint8_t Slot, uint8_t Day, uint8_t Bypass);
    // Committed copies answer the read commands; set commands fill the pending copies, which
    // 0x43 and 0x46 commit.
    void SetTimeslots(uint8_t Day, const DaySlots& Slots);
    DaySlots GetTimeslots(uint8_t Day, bool Committed = true) const;
    void SetBypass(uint8_t Index, const Bypass& Entry);
    Bypass GetBypass(uint8_t Index, bool Committed = true) const;

    void SetClock(const Clock& Bytes);
    Clock GetClock() const;
    // The clock a minute later: hours, days of the month (leap years too) and weekday roll over.
    static Clock NextMinute(const Clock& Time);
    // The name as the limiter keeps it (at most 50 bytes) and the clock at the time of 0x21.
    void SetUserData(const Clock& Stamp, const std::string& Name);
    std::string GetUserName() const;
    Clock GetUserStamp() const;

    // The payload of the last live-value or low-level command of that code; empty if none.
    std::vector<uint8_t> GetLastValue(uint8_t Cmd) const;

    // Events. Keep-alive: event 0x01 every Period ms; 0 stops it.
    void SetKeepAlivePeriod(int PeriodMs);
    // Live events every EventTickMs while on and plugged: music-like levels, lamps, the clock
    // (which then runs a minute a minute), the current timeslot, bypass, threshold and output;
    // with Debug also the measurements 0xE0 to 0xEB. The whole state goes out when switched on,
    // plugged back in and asked for the system information (the tool connecting). Off until
    // set. Switching on starts afresh from Seed: the same state and seed, the same events.
    void SetEventStream(bool On, bool Debug = false, uint32_t Seed = 1);
    // Packed into 0xE0 reports of up to EventsPerReport records each.
    void SendEvents(const std::vector<Event>& Events);
    // One 0xE0 report as given: cnt need not match the payload.
    void SendEventReport(uint8_t Cnt, const std::vector<uint8_t>& Payload);
    void SendDebugReport(uint8_t Rc, const std::vector<uint8_t>& Payload);
    // A reply that answers no request.
    void SendReply(uint8_t Cmd, uint8_t Rc, const std::vector<uint8_t>& Payload);
    // Waits until everything queued so far has gone out.
    bool WaitUntilSent(int TimeoutMs);

    // Faults for the next Count replies (Count < 0: until cleared), to any command or only to
    // command OnlyCmd.
    void InjectFault(Fault Kind, int Value = 0, int Count = 1, int OnlyCmd = -1);
    // The same, once Skip replies it would have hit have gone out untouched: the fault of the
    // k-th request of a kind in a sequence.
    void InjectFaultAfter(int Skip, Fault Kind, int Value = 0, int Count = 1, int OnlyCmd = -1);
    void ClearFaults();
    // A busy limiter: each request takes MinMs to MaxMs (drawn from Seed) once the reply before
    // it has gone, so replies come at least that far apart. 0 and 0 until set.
    void SetReplyDelay(int MinMs, int MaxMs, uint32_t Seed = 1);
    // Transfer time of one report each way.
    void SetReportLatency(std::chrono::milliseconds Latency);

    // Request log.
    std::vector<Request> GetRequests() const;
    size_t GetRequestCount() const;
    void ClearLog();
    bool WaitForRequests(size_t Count, int TimeoutMs) const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Report = std::vector<uint8_t>;
    struct FaultEntry
    {
        Fault kind;
        int value;
        int count;
        int onlyCmd;
        int skip;
    };
    struct Device;
    struct Stream;

    void Run();
    void OnOutputReport(const uint8_t* pData, size_t Length);
    void Answer(const Report& Received, TimePoint Now);
    // Builds the reply payload from the state; false: rc 0. Called with the lock held.
    bool Handle(uint8_t Cmd, uint8_t Rc, uint8_t Cnt, const uint8_t* pPayload,
                std::vector<uint8_t>& Out);
    void Queue(Report Bytes, TimePoint Due);
    // Sends the outbox's reports due by Now, in order, without the lock (held on entry and on
    // return); nothing while another thread is sending. True when something went out.
    bool SendDueLocked(std::unique_lock<std::mutex>& Lock, TimePoint Now);
    void QueueEventReportLocked(uint8_t Cnt, const std::vector<uint8_t>& Payload, TimePoint Due);
    void QueueEventsLocked(const std::vector<Event>& Events, TimePoint Due);
    // One step of the live event stream. Called with the lock held.
    std::vector<Event> StreamTickLocked();
    int16_t CurrentThresholdLocked() const;
    int16_t CurrentOutputLocked() const;
    static Report Frame(uint8_t Cmd, uint8_t Rc, uint8_t Cnt, const std::vector<uint8_t>& Payload);
    void ApplyModelLocked(uint8_t ModelCode);
    bool HasCalendarLocked() const;

    mutable std::mutex m_Mutex;
    // The limiter's thread waits on m_Wake for work of its own; callers wait on m_Changed for
    // the log, the outbox or a send to end. Apart, a request wakes no thread that has nothing
    // to do.
    std::condition_variable m_Wake;
    mutable std::condition_variable m_Changed;
    std::unique_ptr<Device> m_pDevice;
    std::thread m_Thread;
    bool m_Stop = false;
    bool m_Plugged = false;
    bool m_Sending = false;
    bool m_UnplugPending = false; // an Unplug fault hit: the device thread unplugs

    std::multimap<TimePoint, Report> m_Outbox;
    // When the last reply queued goes out: the limiter answers in order, so no reply overtakes
    // a late one.
    TimePoint m_LastReplyDue;
    std::chrono::milliseconds m_KeepAlivePeriod{DefaultKeepAlivePeriodMs};
    TimePoint m_NextKeepAlive;
    std::vector<FaultEntry> m_Faults;
    int m_ReplyDelayMinMs = 0;
    int m_ReplyDelayMaxMs = 0;
    uint64_t m_ReplyDelayRandom = 1;
    std::vector<Request> m_Log;

    SystemInfo m_SystemInfo{};
    std::vector<Descriptor> m_Descriptors;
    bool m_BypassHasTime = true;
    uint8_t m_ActiveSlot = 0;
    uint8_t m_ActiveDay = 0;
    uint8_t m_ActiveBypass = 10;
    std::array<DaySlots, 7> m_Timeslots{};
    std::array<DaySlots, 7> m_PendingTimeslots{};
    std::array<Bypass, 10> m_Bypasses{};
    std::array<Bypass, 10> m_PendingBypasses{};
    Clock m_Clock{};
    Clock m_UserStamp{};
    std::string m_UserName;
    std::map<uint8_t, std::vector<uint8_t>> m_LastValues;
    // The threshold and output the limiter runs with: its settings until a live command (0x50,
    // 0x51) sets them, again its settings once those are written.
    bool m_LiveThresholdSet = false;
    int16_t m_LiveThreshold = 0;
    bool m_LiveOutputSet = false;
    int16_t m_LiveOutput = 0;
    std::unique_ptr<Stream> m_pStream;
};
