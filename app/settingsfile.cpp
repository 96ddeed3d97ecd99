#include "app/settingsfile.h"

#include "app/levelconversions.h"
#include "app/modeltable.h"
#include "protocol/systeminfo.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

namespace
{
// When a group applies, beside the limiter models' own flags.
enum class group_rule_t
{
    Always,
    NewFirmware, // the limiter can be driven from this tool instead of its front panel
    PeakLimiter,
    Zpr3Model,
    TimeslotModel,
};

struct group_row_t
{
    file_group_t group;
    const char* pName;
    group_rule_t rule;
};

const group_row_t Groups[FileGroupCount] = {
    {file_group_t::Limiter, "Limiter", group_rule_t::Always},
    {file_group_t::Softpanel, "Softpanel", group_rule_t::NewFirmware},
    {file_group_t::ZPR3Settings, "ZPR3Settings", group_rule_t::Zpr3Model},
    {file_group_t::Peaklimiter, "Peaklimiter", group_rule_t::PeakLimiter},
    {file_group_t::Timeslots, "Timeslots", group_rule_t::TimeslotModel},
    {file_group_t::Bypasses, "Bypasses", group_rule_t::TimeslotModel},
};

constexpr uint8_t LastFirmwareWithoutSoftpanel = 49;
constexpr uint8_t EveryYear = 100;

struct key_default_t
{
    file_group_t group;
    const char* pKey;
    QVariant value;
};

// Output levels on the limiter's scale (the lock model shows them 120 higher).
const key_default_t Defaults[] = {
    {file_group_t::Limiter, KeyAutoDst, true},
    {file_group_t::Limiter, KeyThresholdRangeMin, -24},
    {file_group_t::Limiter, KeyThresholdRangeMax, 6},
    {file_group_t::Limiter, KeyOutputRangeMin, -60},
    {file_group_t::Limiter, KeyOutputRangeMax, 0},
    {file_group_t::Softpanel, KeyOutput, -30.0},
    {file_group_t::Softpanel, KeyThreshold, -9.0},
    {file_group_t::Softpanel, KeyBypass, false},
    {file_group_t::Softpanel, KeyMic, false},
    {file_group_t::Softpanel, KeyEnable, false},
    {file_group_t::Peaklimiter, KeyEnable, false},
    {file_group_t::Peaklimiter, KeyThreshold, 0.0},
    {file_group_t::Peaklimiter, KeyTriggerLevel, 6.0},
    {file_group_t::Peaklimiter, KeyAttackTime, 100},
    {file_group_t::Peaklimiter, KeyReleaseTime, 500},
    {file_group_t::Peaklimiter, KeyReductionLevel, 6.0},
    {file_group_t::ZPR3Settings, KeyFilter, 2},
    {file_group_t::ZPR3Settings, KeyFinalWarningTime, 20},
    {file_group_t::ZPR3Settings, KeyResetTime, 20},
};

const group_row_t& Row(file_group_t Group)
{
    return Groups[static_cast<int>(Group)];
}

const model_facts_t* FindModelByName(const QString& Name)
{
    // The model table's codes run from 0 without a gap.
    for (uint8_t Code = 0; const model_facts_t* pModel = FindModel(Code); ++Code)
        if (Name == QLatin1String(pModel->pName))
            return pModel;
    return nullptr;
}

bool RuleHolds(group_rule_t Rule, const model_facts_t* pModel, const file_limiter_t& Limiter)
{
    switch (Rule)
    {
        case group_rule_t::Always: return true;
        case group_rule_t::NewFirmware: return Limiter.sw > LastFirmwareWithoutSoftpanel;
        case group_rule_t::PeakLimiter:
            return (Limiter.features & CSystemInfo::FeaturePeakLimiter) != 0;
        case group_rule_t::Zpr3Model: return pModel != nullptr && pModel->zpr3Settings;
        case group_rule_t::TimeslotModel: return pModel != nullptr && pModel->timeslots;
    }
    return false;
}

QString TwoDigits(int Value)
{
    return QString("%1").arg(Value, 2, 10, QLatin1Char('0'));
}

// Two decimal digits at Pos, or -1.
int DigitsAt(const QString& Text, int Pos)
{
    const QChar High = Text.at(Pos);
    const QChar Low = Text.at(Pos + 1);
    if (High < '0' || High > '9' || Low < '0' || Low > '9')
        return -1;
    return (High.unicode() - '0') * 10 + (Low.unicode() - '0');
}
} // namespace

const char* FileGroupName(file_group_t Group)
{
    return Row(Group).pName;
}

file_group_t FileGroupAt(int Index)
{
    return Groups[Index].group;
}

QString TimeslotTimeKey(int Day, int Slot)
{
    return QString("%1-%2-time").arg(Day).arg(Slot);
}

QString TimeslotLevelKey(int Day, int Slot)
{
    return QString("%1-%2-db").arg(Day).arg(Slot);
}

QString BypassEnabledKey(int Index)
{
    return QString("%1-enabled").arg(Index);
}

QString BypassAnnualRepeatKey(int Index)
{
    return QString("%1-annualrepeat").arg(Index);
}

QString BypassStartKey(int Index)
{
    return QString("%1-start").arg(Index);
}

QString BypassEndKey(int Index)
{
    return QString("%1-end").arg(Index);
}

bool ExportWritesGroup(file_group_t Group, const file_limiter_t& Limiter)
{
    return RuleHolds(Row(Group).rule, FindModel(Limiter.modelCode), Limiter);
}

bool ImportAppliesGroup(file_group_t Group, const QString& FileModel, const file_limiter_t& Limiter)
{
    return RuleHolds(Row(Group).rule, FindModelByName(FileModel), Limiter);
}

bool IsFileModelName(const QString& Name)
{
    return FindModelByName(Name) != nullptr;
}

QVariant FileDefault(file_group_t Group, const QString& Key)
{
    for (const key_default_t& Default : Defaults)
        if (Default.group == Group && Key == QLatin1String(Default.pKey))
            return Default.value;
    return QVariant();
}

CFileGroupReader::CFileGroupReader(file_group_t Group, const file_values_t& Values)
    : group(Group),
      values(Values)
{}

QVariant CFileGroupReader::Value(const QString& Key) const
{
    const auto Found = values.constFind(Key);
    return Found != values.constEnd() ? Found.value() : FileDefault(group, Key);
}

bool CFileGroupReader::Bool(const QString& Key) const
{
    return Value(Key).toBool();
}

int CFileGroupReader::Int(const QString& Key) const
{
    return Value(Key).toInt();
}

unsigned CFileGroupReader::UInt(const QString& Key) const
{
    return Value(Key).toUInt();
}

double CFileGroupReader::Real(const QString& Key) const
{
    return Value(Key).toDouble();
}

QString CFileGroupReader::Text(const QString& Key) const
{
    return Value(Key).toString();
}

namespace
{

// A file may hold any integer: the offset saturates instead of overflowing.
int OffsetLevel(int Level, int Offset)
{
    const long long Sum = static_cast<long long>(Level) + Offset;
    return static_cast<int>(std::clamp<long long>(Sum, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

} // namespace

int FileLevel(int Shown, bool LockScale)
{
    return LockScale ? OffsetLevel(Shown, -static_cast<int>(LockOutputOffsetDb)) : Shown;
}

double FileLevel(double Shown, bool LockScale)
{
    return LockScale ? Shown - LockOutputOffsetDb : Shown;
}

int ShownLevel(int File, bool LockScale)
{
    return LockScale ? OffsetLevel(File, static_cast<int>(LockOutputOffsetDb)) : File;
}

double ShownLevel(double File, bool LockScale)
{
    return LockScale ? File + LockOutputOffsetDb : File;
}

QString FileText(const QVariant& Value)
{
    switch (Value.type())
    {
        case QVariant::Bool: return Value.toBool() ? "true" : "false";
        case QVariant::Double: return QString::number(Value.toDouble(), 'g', 15);
        default: return Value.toString();
    }
}

QString BypassPointText(const bypass_point_t& Point)
{
    return QString("%1-%2-%3_%4:%5")
        .arg(TwoDigits(Point.year % EveryYear), TwoDigits(Point.month), TwoDigits(Point.day),
             TwoDigits(Point.hour), TwoDigits(Point.minute));
}

bool BypassPointFromText(const QString& Text, bypass_point_t& Point)
{
    Point = bypass_point_t();
    // yy-MM-dd_hh:mm
    if (Text.size() != 14 || Text.at(2) != '-' || Text.at(5) != '-' || Text.at(8) != '_'
        || Text.at(11) != ':')
        return false;
    const int Year = DigitsAt(Text, 0);
    const int Month = DigitsAt(Text, 3);
    const int Day = DigitsAt(Text, 6);
    const int Hour = DigitsAt(Text, 9);
    const int Minute = DigitsAt(Text, 12);
    // In this century, so that 29 February of the year 00 exists.
    if (Year < 0 || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59
        || !QDate(2000 + Year, Month, Day).isValid())
        return false;
    Point.minute = static_cast<uint8_t>(Minute);
    Point.hour = static_cast<uint8_t>(Hour);
    Point.day = static_cast<uint8_t>(Day);
    Point.month = static_cast<uint8_t>(Month);
    Point.year = static_cast<uint8_t>(Year);
    return true;
}

void AddBypassKeys(file_values_t& Values, int Index, const bypass_entry_t& Entry)
{
    const bool Enabled = Entry.start.day != 0;
    Values.insert(BypassEnabledKey(Index), Enabled);
    if (!Enabled)
        return;
    Values.insert(BypassAnnualRepeatKey(Index), Entry.start.year >= EveryYear);
    Values.insert(BypassStartKey(Index), BypassPointText(Entry.start));
    Values.insert(BypassEndKey(Index), BypassPointText(Entry.end));
}

bypass_entry_t BypassEntryFromFile(const CFileGroupReader& Bypasses, int Index)
{
    bypass_entry_t Entry;
    if (!Bypasses.Bool(BypassEnabledKey(Index)))
        return Entry;
    const bool StartRead = BypassPointFromText(Bypasses.Text(BypassStartKey(Index)), Entry.start);
    const bool EndRead = BypassPointFromText(Bypasses.Text(BypassEndKey(Index)), Entry.end);
    Entry.endMissing = StartRead && !EndRead;
    if (StartRead && Bypasses.Bool(BypassAnnualRepeatKey(Index)))
        Entry.start.year = EveryYear;
    return Entry;
}

QString SettingsFileName(const QString& Chosen)
{
    if (Chosen.contains(".zpr", Qt::CaseInsensitive))
        return Chosen;
    return Chosen + ".zpr";
}

namespace
{

bool WriteWhole(const QString& FileName, const QByteArray& Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.flush();
}

bool ReadWhole(QFile& File, QByteArray& Bytes)
{
    Bytes = File.readAll();
    return File.error() == QFileDevice::NoError;
}

bool ReadWhole(const QString& FileName, QByteArray& Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) && ReadWhole(File, Bytes);
}

void SetGroups(QSettings& Settings, const settings_file_t& File)
{
    for (int i = 0; i < FileGroupCount; ++i)
    {
        const file_group_t Group = FileGroupAt(i);
        Settings.beginGroup(FileGroupName(Group));
        for (auto Key = File[Group].constBegin(); Key != File[Group].constEnd(); ++Key)
            Settings.setValue(Key.key(), FileText(Key.value()));
        Settings.endGroup();
    }
}

// Every key of every group, named "group/key".
file_values_t AllValues(const QSettings& Settings)
{
    file_values_t Values;
    for (const QString& Key : Settings.allKeys())
        Values.insert(Key, Settings.value(Key));
    return Values;
}

// A file that is not a regular one (a device, a pipe) has no size to check and may never end.
// The save refuses to replace what the import refuses to read, and so never opens it either.
bool ReadRefused(const QString& FileName)
{
    const QFileInfo Info(FileName);
    return Info.exists() && (!Info.isFile() || Info.size() > MaxSettingsFileSize);
}

// The save file syncs its new file without looking at the result, and closes it only once it
// has replaced the old one: both are checked here before. A close reports what the
// filesystem's flush met, and that flush runs at the close of every descriptor of the file.
bool SyncedAndClosed(int Handle)
{
#ifndef _WIN32
    // A filesystem that cannot sync says so with EINVAL; the save file went on there too.
    if (fdatasync(Handle) != 0 && errno != EINVAL)
        return false;
    const int Copy = dup(Handle);
    return Copy >= 0 && close(Copy) == 0;
#else
    Q_UNUSED(Handle);
    return true;
#endif
}

} // namespace

bool MergedSettingsText(const QString& FileName, const QByteArray& Old, const settings_file_t& File,
                        QByteArray& Text)
{
    // The store writes only into files and misses some failed writes: it merges into a scratch
    // copy of the old text, and a second store reads back what it wrote under another name
    // (the toolkit keeps what it last read or wrote of a file by the file's name). The copies
    // stay beside the file, where the save needs room anyway, not in the temporary folder.
    QTemporaryDir Scratch(QFileInfo(FileName).absolutePath() + "/.zpr-XXXXXX");
    const QString Merged = Scratch.filePath("merged.zpr");
    const QString Check = Scratch.filePath("check.zpr");
    QByteArray Copy;
    if (!Scratch.isValid() || !WriteWhole(Merged, Old) || !ReadWhole(Merged, Copy) || Copy != Old)
        return false;
    file_values_t Expected;
    {
        QSettings Settings(Merged, QSettings::IniFormat);
        SetGroups(Settings, File);
        Settings.sync();
        // What the store holds, whether or not its file took all of it.
        Expected = AllValues(Settings);
    }
    if (!ReadWhole(Merged, Text) || !WriteWhole(Check, Text))
        return false;
    const QSettings Again(Check, QSettings::IniFormat);
    return AllValues(Again) == Expected;
}

bool CommitSettingsText(QSaveFile& Out, const QByteArray& Text)
{
    // The save file alone misses a failure met when it empties its buffer at the commit and
    // commits what it has: unbuffered, every write shows its own failure, checked here.
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (Out.write(Text) != Text.size() || !Out.flush() || Out.error() != QFileDevice::NoError
        || !SyncedAndClosed(Out.handle()))
    {
        Out.cancelWriting();
        return false;
    }
    return Out.commit();
}

bool WriteSettingsFile(const QString& FileName, const settings_file_t& File)
{
    // What the import refuses is left as it stands, and the save writes nothing it refuses.
    if (ReadRefused(FileName))
        return false;
    // As the toolkit's store does: the folder is made, copies of the tool saving the same file
    // take turns by the same lock file, and an existing file must open for writing.
    const QFileInfo Info(FileName);
    if (!QDir().mkpath(Info.absolutePath()))
        return false;
    QLockFile Lock(FileName + ".lock");
    if (!Lock.lock())
        return false;
    QByteArray Old;
    if (Info.exists())
    {
        QFile Existing(FileName);
        if (!Existing.open(QIODevice::ReadWrite) || !ReadWhole(Existing, Old))
            return false;
    }
    QByteArray Text;
    if (!MergedSettingsText(FileName, Old, File, Text) || Text.size() > MaxSettingsFileSize)
        return false;
    QSaveFile Out(FileName);
    return CommitSettingsText(Out, Text);
}

settings_file_t ReadSettingsFile(const QString& FileName)
{
    settings_file_t File;
    if (ReadRefused(FileName))
        return File;
    QSettings Settings(FileName, QSettings::IniFormat);
    for (int i = 0; i < FileGroupCount; ++i)
    {
        const file_group_t Group = FileGroupAt(i);
        Settings.beginGroup(FileGroupName(Group));
        for (const QString& Key : Settings.childKeys())
            File[Group].insert(Key, Settings.value(Key));
        Settings.endGroup();
    }
    return File;
}
