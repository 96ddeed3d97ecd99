// libFuzzer target: a settings file is any text a user picks, so the import must take any INI
// text. The input is written to a file and read back; every key then goes through the readers
// the window uses, point texts into records, levels onto the shown scale.
#include "app/settingsfile.h"
#include "tests/fuzz/settingsinput.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

CSettingsInput* g_pInput = nullptr;

bool IsZero(const bypass_point_t& P)
{
    return P.minute == 0 && P.hour == 0 && P.day == 0 && P.month == 0 && P.year == 0;
}

bool Same(const bypass_point_t& A, const bypass_point_t& B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

void CheckPointText(const QString& Text)
{
    bypass_point_t Point;
    if (!BypassPointFromText(Text, Point))
    {
        Check(IsZero(Point));
        return;
    }
    bypass_point_t Again;
    Check(BypassPointFromText(BypassPointText(Point), Again) && Same(Point, Again));
}

void ReadEveryWay(const CFileGroupReader& Reader, const QString& Key)
{
    Reader.Bool(Key);
    Reader.UInt(Key);
    const int Int = Reader.Int(Key);
    const double Real = Reader.Real(Key);
    CheckPointText(Reader.Text(Key));
    // Onto the shown scale and back, as the import and the export do.
    for (const bool Lock : {false, true})
    {
        FileLevel(ShownLevel(Int, Lock), Lock);
        FileLevel(Int, Lock);
        const double Shown = ShownLevel(Real, Lock);
        if (std::isfinite(Real))
            Check(std::isfinite(FileLevel(Shown, Lock)));
    }
}

QStringList KnownKeys()
{
    QStringList Keys = {KeyModel,
                        KeyAutoDst,
                        KeyThresholdRangeMin,
                        KeyThresholdRangeMax,
                        KeyOutputRangeMin,
                        KeyOutputRangeMax,
                        KeyOutput,
                        KeyThreshold,
                        KeyBypass,
                        KeyMic,
                        KeyEnable,
                        KeyTriggerLevel,
                        KeyAttackTime,
                        KeyReleaseTime,
                        KeyReductionLevel,
                        KeyFilter,
                        KeyFinalWarningTime,
                        KeyResetTime};
    for (int Day = 0; Day < 7; ++Day)
        for (int Slot = 0; Slot < 3; ++Slot)
            Keys << TimeslotTimeKey(Day, Slot) << TimeslotLevelKey(Day, Slot);
    for (int i = 0; i < 10; ++i)
        Keys << BypassEnabledKey(i) << BypassAnnualRepeatKey(i) << BypassStartKey(i)
             << BypassEndKey(i);
    return Keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    static QCoreApplication App(*pArgc, *pArgv);
    // The toolkit warns about some broken texts (an empty key); the warnings only slow a run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    g_pInput = new CSettingsInput;
    return g_pInput->IsValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    static const QStringList Known = KnownKeys();
    settings_file_t File;
    Check(g_pInput->Read(pData, Size, File));

    for (int i = 0; i < FileGroupCount; ++i)
    {
        const file_group_t Group = FileGroupAt(i);
        const CFileGroupReader Reader(Group, File[Group]);
        for (auto Key = File[Group].constBegin(); Key != File[Group].constEnd(); ++Key)
        {
            FileText(Key.value());
            ReadEveryWay(Reader, Key.key());
        }
        for (const QString& Key : Known)
            ReadEveryWay(Reader, Key);
    }

    const CFileGroupReader Bypasses(file_group_t::Bypasses, File[file_group_t::Bypasses]);
    for (int i = 0; i < 10; ++i)
    {
        const bypass_entry_t Entry = BypassEntryFromFile(Bypasses, i);
        if (!Bypasses.Bool(BypassEnabledKey(i)))
            Check(IsZero(Entry.start) && IsZero(Entry.end) && !Entry.endMissing);
        if (Entry.endMissing)
            Check(!IsZero(Entry.start) && IsZero(Entry.end));
    }

    const QString Model =
        CFileGroupReader(file_group_t::Limiter, File[file_group_t::Limiter]).Text(KeyModel);
    const bool Known5 = IsFileModelName(Model);
    file_limiter_t Limiter;
    if (Size >= 3)
        Limiter = {pData[0], pData[1], pData[2]};
    for (int i = 0; i < FileGroupCount; ++i)
    {
        const file_group_t Group = FileGroupAt(i);
        const bool Applies = ImportAppliesGroup(Group, Model, Limiter);
        // The model's own groups need a model the tool knows.
        if (Group == file_group_t::ZPR3Settings || Group == file_group_t::Timeslots
            || Group == file_group_t::Bypasses)
            Check(!Applies || Known5);
    }
    return 0;
}
