// libFuzzer target: a settings file is any text a user picks. Its import is driven here as the
// window does it, many inputs a second: the text is read as a file, and a file that names a
// model is applied to the pages of one window, built once. That window identified a ZPR3TS
// with firmware 5.0 and the peak limiter before its link went, so every group applies. Each
// input first applies a file of defaults, which sets every page the import sets (and leaves
// each range pair at its widest, whatever the last input left), so that inputs stay
// independent. What the pages then hold is checked against the file, and the
// pages saved to groups and applied again must give the same groups.
#include "app/settingsfile.h"
#include "simulator/simulatedlimiter.h"
#include "tests/fuzz/fuzzwindow.h"
#include "tests/fuzz/settingsinput.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"
#include "widgets/timeslotswidget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

using fuzzwindow::Check;

constexpr int Days = 7, Slots = 3, Bypasses = 10;

struct fixture_t
{
    CSettingsInput input;
    std::unique_ptr<MainWindow> pWindow;
    std::unique_ptr<CMainWindowAccess> pAccess;
    settings_file_t defaults;
};
fixture_t* g_pFixture = nullptr;

// A range pair as the import sets it, minimum first, each within the limit its partner holds.
// The defaults left the pair at its widest, where the boxes' own limits are.
void CheckRange(const QSpinBox& Min, const QSpinBox& Max, int FileMin, int FileMax)
{
    const int Low = Min.minimum(), High = Max.maximum();
    const int WantMin = std::clamp(FileMin, Low, High - 3);
    Check(Min.value() == WantMin && Max.value() == std::clamp(FileMax, WantMin + 3, High));
}

void CheckPages(const settings_file_t& File)
{
    const Ui_MainWindow& Ui = g_pFixture->pAccess->Ui();
    const QString Model = File[file_group_t::Limiter].value(KeyModel).toString();
    const CFileGroupReader Limiter(file_group_t::Limiter, File[file_group_t::Limiter]);
    Check(Ui.checkBoxAutoAdjustForDST->isChecked() == Limiter.Bool(KeyAutoDst));
    CheckRange(*Ui.spinBoxThresholdRangeMin, *Ui.spinBoxThresholdRangeMax,
               Limiter.Int(KeyThresholdRangeMin), Limiter.Int(KeyThresholdRangeMax));
    CheckRange(*Ui.spinBoxOutputRangeMin, *Ui.spinBoxOutputRangeMax, Limiter.Int(KeyOutputRangeMin),
               Limiter.Int(KeyOutputRangeMax));

    // The model's own groups follow the file's model; the identified limiter has the others.
    const file_limiter_t Identified = {3, 50, CSystemInfo::FeaturePeakLimiter};
    if (ImportAppliesGroup(file_group_t::ZPR3Settings, Model, Identified))
    {
        const CFileGroupReader Zpr3(file_group_t::ZPR3Settings, File[file_group_t::ZPR3Settings]);
        const int Filter = Zpr3.Int(KeyFilter);
        Check(Ui.comboBoxWeightFilter->currentIndex()
              == (Filter == 1 || Filter == 2 ? Filter - 1 : -1));
        const int Sanction = Zpr3.Int(KeyFinalWarningTime);
        Check(Ui.spinBoxSanctionTime->value()
              == std::clamp(Sanction, Ui.spinBoxSanctionTime->minimum(),
                            Ui.spinBoxSanctionTime->maximum()));
    }
    if (ImportAppliesGroup(file_group_t::Timeslots, Model, Identified))
    {
        const CFileGroupReader Timeslots(file_group_t::Timeslots, File[file_group_t::Timeslots]);
        const CTimeslotsWidget& Editor = *Ui.widgetTimeslotsWidget;
        for (int Day = 0; Day < Days; ++Day)
            for (int Slot = 0; Slot < Slots; ++Slot)
            {
                int Minutes = -1;
                uint8_t Level = 255;
                Editor.GetTimeslot(Day, Slot, Minutes, Level);
                const int FileMinutes = Timeslots.Int(TimeslotTimeKey(Day, Slot));
                const unsigned FileLevel = Timeslots.UInt(TimeslotLevelKey(Day, Slot)) & 0xFF;
                Check(Minutes == std::clamp(FileMinutes, 0, 24 * 60));
                Check(Level == std::min(FileLevel, 31U));
            }
    }
    if (ImportAppliesGroup(file_group_t::Bypasses, Model, Identified))
    {
        const CFileGroupReader Reader(file_group_t::Bypasses, File[file_group_t::Bypasses]);
        for (int i = 0; i < Bypasses; ++i)
        {
            CBypassWidget& Editor = *g_pFixture->pAccess->BypassWidget(i);
            const bypass_entry_t Entry = BypassEntryFromFile(Reader, i);
            if (Entry.endMissing)
            {
                bypass_point_t Start, End;
                Check(!Editor.GetBypass(Start, End));
                continue;
            }
            fuzzwindow::CheckLoaded(Editor, Entry.start, Entry.end, true);
        }
    }
}

bool SameGroups(const settings_file_t& A, const settings_file_t& B)
{
    for (int i = 0; i < FileGroupCount; ++i)
        if (A.groups[i] != B.groups[i])
            return false;
    return true;
}

// What the pages give back is what they take: saved, applied again and saved once more, the
// groups are the same. An invalid entry stops the save with a message box: no save then.
void CheckRoundTrip()
{
    CMainWindowAccess& A = *g_pFixture->pAccess;
    for (int i = 0; i < Bypasses; ++i)
        if (!A.BypassWidget(i)->Validate())
            return;
    settings_file_t Saved;
    Check(A.CollectFileGroups(Saved));
    A.ApplyFileGroups(Saved);
    for (int i = 0; i < Bypasses; ++i)
        Check(A.BypassWidget(i)->Validate());
    settings_file_t Again;
    Check(A.CollectFileGroups(Again));
    Check(SameGroups(Saved, Again));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    fuzzwindow::StartApplication(pArgc, pArgv);
    g_pFixture = new fixture_t;
    fixture_t& F = *g_pFixture;
    Check(F.input.IsValid());
    fuzzwindow::StartWindow(F.pWindow, F.pAccess);

    // A limiter identified, then gone: the connect counts as a keep-alive, so the second
    // watchdog tick sees none; the next connect finds no device. The live controls then send
    // nothing.
    {
        CSimulatedLimiter Limiter(CSimulatedLimiter::Zpr3Ts);
        Limiter.SetKeepAlivePeriod(0);
        Limiter.SetFirmwareVersion(50);
        Limiter.SetFeatureBits(CSystemInfo::FeatureLimiterControl
                               | CSystemInfo::FeaturePeakLimiter);
        F.pAccess->Tick(CMainWindowAccess::Timer::Connect);
        Check(F.pAccess->Handler().connected);
    }
    F.pAccess->Tick(CMainWindowAccess::Timer::Watchdog);
    F.pAccess->Tick(CMainWindowAccess::Timer::Watchdog);
    Check(F.pAccess->LinkLost());
    F.pAccess->Tick(CMainWindowAccess::Timer::Connect);
    Check(!F.pAccess->Handler().connected && F.pAccess->ModelCode() == 3);

    F.defaults[file_group_t::Limiter].insert(KeyModel, QString("ZPR3TS"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    settings_file_t File;
    Check(g_pFixture->input.Read(pData, Size, File));
    // A file without one of the five models applies nothing.
    if (!IsFileModelName(File[file_group_t::Limiter].value(KeyModel).toString()))
        return 0;
    CMainWindowAccess& A = *g_pFixture->pAccess;
    A.ApplyFileGroups(g_pFixture->defaults);
    A.ApplyFileGroups(File);
    CheckPages(File);
    CheckRoundTrip();
    QCoreApplication::sendPostedEvents();
    return 0;
}
