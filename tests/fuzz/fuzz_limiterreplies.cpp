// libFuzzer target: the replies to the read commands come from the limiter, so their decoders
// must take any bytes, and what they accept must reach the window's editors as it was sent.
// One window is connected once to a virtual limiter whose replies are the input. Each input
// first puts the window back (a known system information, a known schedule, every bypass
// disabled) and then runs the reads: system information (0x00), the clock (0x01), timeslots
// (0x40, 0x41), bypasses (0x40, 0x44) and user data (0x20).
// Input: the replies in the order the requests go out, each a flag byte (bit 0: the reply
// echoes the request's command), a length byte and that many report bytes, report ID first.
// Requests left when the input ends are refused (rc 0). An event or debug report in place of a
// reply is followed by a refusal, as a limiter answers after what it was sending. A reply to
// another command puts the link out of step: the echo that brings it back is answered as the
// limiter answers it, outside the input and the log.
#include "platform/virtualhid.h"
#include "simulator/simulatedlimiter.h"
#include "tests/fuzz/fuzzwindow.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"
#include "widgets/timeslotswidget.h"

#include <QLabel>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace
{

using bytes_t = std::vector<uint8_t>;

using fuzzwindow::Check;

constexpr std::size_t ReportLength = 65; // report ID included
constexpr uint8_t EventReport = 0xE0, DebugReport = 0xEF, Echo = 0x1F;
constexpr int Days = 7, Slots = 3, Bypasses = 10;

// One request and the reply that answered it (the first report that is no event or debug
// report).
struct exchange_t
{
    bytes_t request;
    bytes_t reply;
};

struct scripted_t
{
    bool echo;
    bytes_t bytes;
};

// The limiter's side: each output report takes the next scripted reply.
class CResponder
{
public:
    explicit CResponder(platform::CVirtualHid& Device)
        : m_Device(Device)
    {
        m_Device.SetOutputHandler([this](const std::vector<BYTE>& Report) { Answer(Report); });
    }

    void Load(std::deque<scripted_t> Script)
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        m_Script = std::move(Script);
        m_Log.clear();
    }

    std::vector<exchange_t> TakeLog()
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        std::vector<exchange_t> Log;
        Log.swap(m_Log);
        return Log;
    }

private:
    static bytes_t Refusal(uint8_t Cmd)
    {
        bytes_t Reply(ReportLength, 0);
        Reply[1] = Cmd;
        return Reply;
    }

    void Answer(const std::vector<BYTE>& Request)
    {
        const uint8_t Cmd = Request.size() > 1 ? Request[1] : 0;
        if (Cmd == Echo && Request.size() > 2)
        {
            bytes_t Answer(Request.begin(), Request.end());
            Answer[2] = 1;
            m_Device.PushInputReport(Answer);
            return;
        }
        bytes_t Reply = Refusal(Cmd);
        {
            std::lock_guard<std::mutex> Lock(m_Mutex);
            if (!m_Script.empty())
            {
                const scripted_t& Next = m_Script.front();
                Reply.assign(ReportLength, 0);
                std::copy(Next.bytes.begin(), Next.bytes.end(), Reply.begin());
                if (Next.echo)
                    Reply[1] = Cmd;
                m_Script.pop_front();
            }
        }
        // An event or debug report goes to its signal: a refusal then ends the transaction.
        if (Reply[1] == EventReport || Reply[1] == DebugReport)
        {
            m_Device.PushInputReport(Reply);
            Reply = Refusal(Cmd);
        }
        {
            std::lock_guard<std::mutex> Lock(m_Mutex);
            m_Log.push_back({Request, Reply});
        }
        m_Device.PushInputReport(Reply);
    }

    platform::CVirtualHid& m_Device;
    std::mutex m_Mutex;
    std::deque<scripted_t> m_Script;
    std::vector<exchange_t> m_Log;
};

struct fixture_t
{
    std::unique_ptr<platform::CVirtualHid> pDevice;
    std::unique_ptr<CResponder> pResponder;
    std::unique_ptr<MainWindow> pWindow;
    std::unique_ptr<CMainWindowAccess> pAccess;
    // What the last input changed, so that the next one puts back only that.
    bool systemInfoRead = true;
    int bypassesRead = 10;
};
fixture_t* g_pFixture = nullptr;

scripted_t Reply(uint8_t Cmd, const bytes_t& Payload)
{
    bytes_t Bytes = {0, Cmd, 1, static_cast<uint8_t>(Payload.size())};
    Bytes.insert(Bytes.end(), Payload.begin(), Payload.end());
    return {false, Bytes};
}

// The limiter each input starts from: a ZPR3TS, firmware 4.4, with the peak limiter.
const bytes_t ResetSystemInfo = {0x00, 0x2C, 0x0A, 0x06, 0x2A, 0x00, 0x03, 0x0F,
                                 0x03, 0,    0,    0,    0,    0,    0,    0};
constexpr uint8_t ResetModel = 3;
const int ResetMinutes[Slots] = {7 * 60, 19 * 60, 23 * 60};
const uint8_t ResetLevels[Slots] = {0, 5, 10};

bool IsAccepted(const exchange_t& E)
{
    return E.reply[1] == E.request[1] && E.reply[2] == 1;
}

uint8_t Cnt(const exchange_t& E)
{
    return E.reply[3];
}

const uint8_t* Payload(const exchange_t& E)
{
    return E.reply.data() + 4;
}

// Every read goes out as its command and rc with cnt 0 and an all-zero rest.
void CheckRequest(const exchange_t& E, uint8_t Cmd, uint8_t Rc)
{
    Check(E.request.size() == ReportLength);
    Check(E.request[0] == 0 && E.request[1] == Cmd && E.request[2] == Rc && E.request[3] == 0);
    for (std::size_t i = 4; i < E.request.size(); ++i)
        Check(E.request[i] == 0);
}

// The next exchange of a read; null when the read sent no more.
class CExchanges
{
public:
    explicit CExchanges(std::vector<exchange_t> Log)
        : m_Log(std::move(Log))
    {}
    const exchange_t& Next(uint8_t Cmd, uint8_t Rc)
    {
        Check(m_Pos < m_Log.size());
        const exchange_t& E = m_Log[m_Pos++];
        CheckRequest(E, Cmd, Rc);
        return E;
    }
    void CheckAllUsed() const { Check(m_Pos == m_Log.size()); }

private:
    std::vector<exchange_t> m_Log;
    std::size_t m_Pos = 0;
};

bool HasTimeslots(uint8_t Model)
{
    return Model == 1 || Model == 3 || Model == 4;
}

uint8_t CurrentModel()
{
    return g_pFixture->pAccess->Handler().GetSystemInfo().modelCode;
}

std::vector<exchange_t> Run(bool (MainWindow::*pRead)(), bool& Result)
{
    Result = (g_pFixture->pWindow.get()->*pRead)();
    return g_pFixture->pResponder->TakeLog();
}

void Reset()
{
    fixture_t& F = *g_pFixture;
    if (F.systemInfoRead)
    {
        F.pResponder->Load({Reply(0x00, ResetSystemInfo)});
        Check(F.pWindow->RetrieveSystemInfo());
        F.pResponder->TakeLog();
    }
    CTimeslotsWidget& Editor = *F.pAccess->Ui().widgetTimeslotsWidget;
    for (int Day = 0; Day < Days; ++Day)
        for (int Slot = 0; Slot < Slots; ++Slot)
            Editor.SetTimeslot(Day, Slot, ResetMinutes[Slot], ResetLevels[Slot]);
    Editor.ClearActiveTimeslot();
    // The editors load in order, so the first ones read are the ones to put back.
    for (int i = 0; i < F.bypassesRead; ++i)
        F.pAccess->BypassWidget(i)->SetBypass(bypass_point_t(), bypass_point_t());
    F.pWindow->ShowCurrentBypass(-1);
    F.pAccess->Ui().labelUserdataTimestamp->setText("-");
    F.pAccess->Ui().labelUserdataUsername->setText("-");
}

void CheckSystemInfo()
{
    CMainWindowAccess& A = *g_pFixture->pAccess;
    bool Result = false;
    CExchanges Log(Run(&MainWindow::RetrieveSystemInfo, Result));
    const exchange_t& E = Log.Next(0x00, 0);
    Log.CheckAllUsed();
    const bool Accepted = IsAccepted(E) && Cnt(E) == CSystemInfo::Size;
    Check(Result == Accepted);
    g_pFixture->systemInfoRead = Accepted;
    uint8_t Bytes[CSystemInfo::Size];
    A.Handler().GetSystemInfo().GetBytes(Bytes);
    const uint8_t* pExpected = Accepted ? Payload(E) : ResetSystemInfo.data();
    Check(std::memcmp(Bytes, pExpected, sizeof(Bytes)) == 0);
    const uint8_t Model = pExpected[8];
    Check(A.ModelCode() == Model);
    static const char* const Names[5] = {"ZPR2", "ZPR2TS", "ZPR3", "ZPR3TS", "ZPRLOCK"};
    // An unknown code keeps the model set up before.
    Check(A.ModelName() == QLatin1String(Names[Model < 5 ? Model : ResetModel]));
}

void CheckClock()
{
    CAppDataHandler& Handler = g_pFixture->pAccess->Handler();
    const QDateTime Before(QDate(1999, 1, 2), QTime(3, 4));
    QDateTime Clock = Before;
    const bool Result = Handler.GetClock(Clock);
    CExchanges Log(g_pFixture->pResponder->TakeLog());
    const exchange_t& E = Log.Next(0x01, 0);
    Log.CheckAllUsed();
    Check(Result == (IsAccepted(E) && Cnt(E) == 6));
    const uint8_t* p = Payload(E);
    if (!Result)
    {
        Check(Clock == Before);
        return;
    }
    // What names no real date or time is the toolkit's to settle.
    const QDate Date(2000 + p[4], p[3], p[2]);
    const QTime Time(p[1], p[0]);
    if (Date.isValid() && Time.isValid())
        Check(Clock.date() == Date && Clock.time() == Time);
}

// The calendar read that starts the timeslot and bypass reads; false when it failed.
bool Calendar(CExchanges& Log, const uint8_t*& pInfo)
{
    const exchange_t& E = Log.Next(0x40, 0);
    pInfo = Payload(E);
    return IsAccepted(E) && Cnt(E) == sizeof(calendar_info_t);
}

void CheckTimeslots()
{
    CMainWindowAccess& A = *g_pFixture->pAccess;
    bool Result = false;
    CExchanges Log(Run(&MainWindow::RetrieveTimeslots, Result));
    int Read = 0; // days that reached the editor
    uint8_t Wire[Days][Slots * 3] = {};
    if (!HasTimeslots(CurrentModel()))
    {
        Check(Result);
        Check(A.Ui().labelCurrentTimeslot->text()
              == "Timeslots are not support by this Limiter model.");
    }
    else
    {
        const uint8_t* pInfo = nullptr;
        bool Ok = Calendar(Log, pInfo) && pInfo[0] == Days && pInfo[1] == Slots;
        for (int Day = 0; Ok && Day < Days; ++Day)
        {
            const exchange_t& E = Log.Next(0x41, static_cast<uint8_t>(Day));
            Ok = IsAccepted(E) && Cnt(E) == sizeof(Wire[Day]);
            if (Ok)
            {
                std::memcpy(Wire[Day], Payload(E), sizeof(Wire[Day]));
                ++Read;
            }
        }
        Check(Result == Ok);
        Check(A.Ui().labelCurrentTimeslot->styleSheet().isEmpty());
    }
    Log.CheckAllUsed();

    // Read days hold the wire's slots, kept within the day and at most mute; the others are
    // as reset.
    const CTimeslotsWidget& Editor = *A.Ui().widgetTimeslotsWidget;
    for (int Day = 0; Day < Days; ++Day)
        for (int Slot = 0; Slot < Slots; ++Slot)
        {
            int Minutes = -1;
            uint8_t Level = 255;
            Editor.GetTimeslot(Day, Slot, Minutes, Level);
            const uint8_t* p = Wire[Day] + 3 * Slot;
            const int WantMinutes =
                Day < Read ? std::min(p[1] * 60 + p[0], 24 * 60) : ResetMinutes[Slot];
            const int WantLevel = Day < Read ? std::min<int>(p[2], 31) : ResetLevels[Slot];
            Check(Minutes == WantMinutes && Level == WantLevel);
        }
}

// One bypass editor after a read: disabled unless loaded; a date-only entry is loaded with the
// times 00:59.
void CheckBypass(CBypassWidget& Editor, bool Loaded, bool HasTime, const uint8_t* pWire)
{
    if (!Loaded)
    {
        fuzzwindow::CheckDisabled(Editor);
        return;
    }
    bypass_point_t Points[2];
    if (HasTime)
        std::memcpy(Points, pWire, sizeof(Points));
    for (int i = 0; !HasTime && i < 2; ++i)
    {
        bypass_date_t Date;
        std::memcpy(&Date, pWire + i * sizeof(Date), sizeof(Date));
        Points[i].minute = 59;
        Points[i].hour = 0;
        Points[i].day = Date.day;
        Points[i].month = Date.month;
        Points[i].year = Date.year;
    }
    fuzzwindow::CheckLoaded(Editor, Points[0], Points[1], HasTime);
}

void CheckBypasses()
{
    CMainWindowAccess& A = *g_pFixture->pAccess;
    bool Result = false;
    CExchanges Log(Run(&MainWindow::RetrieveBypasses, Result));
    int Read = 0;
    bool HasTime = true;
    uint8_t Wire[Bypasses][10] = {};
    if (!HasTimeslots(CurrentModel()))
    {
        Check(Result);
        Check(A.Ui().labelCurrentBypass->text()
              == "Bypasses are not support by this Limiter model.");
    }
    else
    {
        const uint8_t* pInfo = nullptr;
        bool Ok = Calendar(Log, pInfo) && pInfo[3] == Bypasses;
        HasTime = pInfo[2] != 0;
        const uint8_t Size = HasTime ? 10 : 6;
        for (int i = 0; Ok && i < Bypasses; ++i)
        {
            const exchange_t& E = Log.Next(0x44, static_cast<uint8_t>(i));
            Ok = IsAccepted(E) && Cnt(E) == Size;
            if (Ok)
            {
                std::memcpy(Wire[i], Payload(E), Size);
                ++Read;
            }
        }
        Check(Result == Ok);
    }
    Log.CheckAllUsed();
    g_pFixture->bypassesRead = Read;
    for (int i = 0; i < Bypasses; ++i)
        CheckBypass(*A.BypassWidget(i), i < Read, HasTime, Wire[i]);
}

void CheckUserData()
{
    CMainWindowAccess& A = *g_pFixture->pAccess;
    bool Result = false;
    CExchanges Log(Run(&MainWindow::RetrieveUserData, Result));
    const QString Stamp = A.Ui().labelUserdataTimestamp->text();
    const QString Name = A.Ui().labelUserdataUsername->text();
    if (!HasTimeslots(CurrentModel()))
    {
        Check(Result && Stamp == "This Limiter model cannot be configured through USB."
              && Name.isEmpty());
        Log.CheckAllUsed();
        return;
    }
    const exchange_t& E = Log.Next(0x20, 0);
    Log.CheckAllUsed();
    const int Count = Cnt(E);
    const bool Ok = IsAccepted(E) && Count >= 7 && Count <= 56;
    Check(Result == Ok);
    if (!Ok)
    {
        Check(Stamp == "-" && Name == "-");
        return;
    }
    // The name: the bytes after the time stamp up to a NUL, as UTF-8.
    const char* pName = reinterpret_cast<const char*>(Payload(E)) + 6;
    const int Length = static_cast<int>(strnlen(pName, static_cast<std::size_t>(Count - 6)));
    Check(Name == QString::fromUtf8(pName, Length));
    const uint8_t* p = Payload(E);
    const QDate Date(2000 + p[4], p[3], p[2]);
    const QTime Time(p[1], p[0]);
    if (Date.isValid() && Time.isValid())
        Check(Stamp == QDateTime(Date, Time, Qt::UTC).toString("dddd, dd MMMM yyyy  hh:mm:ss"));
}

std::deque<scripted_t> ReadScript(const uint8_t* pData, std::size_t Size)
{
    std::deque<scripted_t> Script;
    std::size_t Pos = 0;
    while (Pos + 2 <= Size)
    {
        const bool Echo = (pData[Pos] & 1) != 0;
        const std::size_t Len =
            std::min<std::size_t>(pData[Pos + 1] % (ReportLength + 1), Size - Pos - 2);
        Pos += 2;
        Script.push_back({Echo, bytes_t(pData + Pos, pData + Pos + Len)});
        Pos += Len;
    }
    return Script;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzzwindow::StartApplication(pArgc, pArgv);
    g_pFixture = new fixture_t;
    fixture_t& F = *g_pFixture;
    platform::CVirtualHidSetup Setup;
    Setup.VendorID = CSimulatedLimiter::DefaultVendorId();
    Setup.ProductID = CSimulatedLimiter::DefaultProductId;
    Setup.InputReportByteLength = ReportLength;
    Setup.OutputReportByteLength = ReportLength;
    F.pDevice.reset(new platform::CVirtualHid(Setup));
    F.pResponder.reset(new CResponder(*F.pDevice));
    fuzzwindow::StartWindow(F.pWindow, F.pAccess);

    // Connected once, to a ZPR2 (no schedule) with no setting descriptors.
    F.pResponder->Load(
        {Reply(0x00, {0x00, 0x2C, 0x0A, 0x06, 0x2A, 0x00, 0x03, 0x0F, 0x00, 0, 0, 0, 0, 0, 0, 0}),
         Reply(0x04, {})});
    Check(F.pWindow->ConnectLimiter());
    F.pResponder->TakeLog();
    // The read thread ends before the platform layer's state, which exists by now, is torn
    // down at exit: it would use that state once it is gone. The window itself stays, as the
    // toolkit it needs may be gone by then.
    std::atexit([] { g_pFixture->pAccess->CloseDevices(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    Reset();
    g_pFixture->pResponder->Load(ReadScript(pData, Size));
    CheckSystemInfo();
    CheckClock();
    CheckTimeslots();
    CheckBypasses();
    CheckUserData();
    Check(g_pFixture->pAccess->Handler().connected);
    // The signals of the replies, events and debug reports, as the event loop delivers them.
    QCoreApplication::sendPostedEvents();
    return 0;
}
