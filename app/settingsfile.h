#pragma once

// The settings file: an INI text file of six groups that the window saves and loads. What both
// directions share, without a window: group and key names, which groups apply, the defaults,
// the level scale, bypass points as text, the file's name and the file itself.

#include "protocol/wirerecords.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>

class QSaveFile;

// In the order the export writes them and the import reads them.
enum class file_group_t
{
    Limiter,
    Softpanel,
    ZPR3Settings,
    Peaklimiter,
    Timeslots,
    Bypasses,
};
constexpr int FileGroupCount = 6;
const char* FileGroupName(file_group_t Group);
file_group_t FileGroupAt(int Index);

// One group's keys with their values, in ascending key order.
using file_values_t = QMap<QString, QVariant>;

// A whole file: one map per group.
struct settings_file_t
{
    file_values_t groups[FileGroupCount];

    file_values_t& operator[](file_group_t Group) { return groups[static_cast<int>(Group)]; }
    const file_values_t& operator[](file_group_t Group) const
    {
        return groups[static_cast<int>(Group)];
    }
};

// The keys, all lower case; "enable" and "threshold" serve two groups.
constexpr char KeyModel[] = "model";
constexpr char KeyAutoDst[] = "autodst";
constexpr char KeyThresholdRangeMin[] = "thresholdrangemin";
constexpr char KeyThresholdRangeMax[] = "thresholdrangemax";
constexpr char KeyOutputRangeMin[] = "outputrangemin";
constexpr char KeyOutputRangeMax[] = "outputrangemax";
constexpr char KeyOutput[] = "output";
constexpr char KeyThreshold[] = "threshold";
constexpr char KeyBypass[] = "bypass";
constexpr char KeyMic[] = "mic";
constexpr char KeyEnable[] = "enable";
constexpr char KeyTriggerLevel[] = "triggerlevel";
constexpr char KeyAttackTime[] = "attacktime";
constexpr char KeyReleaseTime[] = "releasetime";
constexpr char KeyReductionLevel[] = "reductionlevel";
constexpr char KeyFilter[] = "filter";
constexpr char KeyFinalWarningTime[] = "finalwarningtime";
constexpr char KeyResetTime[] = "resettime";

// "%1-%2-time" and "%1-%2-db": day 0 (Monday) to 6, slot 0 to 2.
QString TimeslotTimeKey(int Day, int Slot);
QString TimeslotLevelKey(int Day, int Slot);
// "%1-enabled", "%1-annualrepeat", "%1-start", "%1-end": entry index 0 to 9.
QString BypassEnabledKey(int Index);
QString BypassAnnualRepeatKey(int Index);
QString BypassStartKey(int Index);
QString BypassEndKey(int Index);

// The limiter last identified in this run; before any, no model (255) and zeros.
struct file_limiter_t
{
    uint8_t modelCode = 255;
    uint8_t sw = 0; // firmware version in tenths
    uint8_t features = 0;
};

// The export decides every group by the limiter last identified.
bool ExportWritesGroup(file_group_t Group, const file_limiter_t& Limiter);
// The import decides the model's groups by the file's model name, the others by the limiter.
bool ImportAppliesGroup(file_group_t Group, const QString& FileModel,
                        const file_limiter_t& Limiter);
// One of the five model names, letter case included.
bool IsFileModelName(const QString& Name);

// What the import takes for a missing key; the pattern keys of timeslots and bypasses have no
// entry of their own and read as 0, false or empty.
QVariant FileDefault(file_group_t Group, const QString& Key);

// One group as the import reads it: a missing key gives its default, a present one the
// toolkit's conversion (text that is no number gives 0).
class CFileGroupReader
{
public:
    CFileGroupReader(file_group_t Group, const file_values_t& Values);

    bool Bool(const QString& Key) const;
    int Int(const QString& Key) const;
    unsigned UInt(const QString& Key) const;
    double Real(const QString& Key) const;
    QString Text(const QString& Key) const;

private:
    QVariant Value(const QString& Key) const;

    file_group_t group;
    const file_values_t& values;
};

// The file holds output levels on the limiter's own scale; the lock model shows them 120 dB
// higher. The threshold range and the threshold carry no offset.
int FileLevel(int Shown, bool LockScale);
double FileLevel(double Shown, bool LockScale);
int ShownLevel(int File, bool LockScale);
double ShownLevel(double File, bool LockScale);

// A value in the file's text form: "true"/"false", decimal integers, reals with at most 15
// significant digits ("-30", "6.5"), texts unchanged.
QString FileText(const QVariant& Value);

// "yy-MM-dd_hh:mm"; the year byte 100 of a yearly repeat gives "00".
QString BypassPointText(const bypass_point_t& Point);
// The point of such a text, the year taken in 2000 to 2099; false, and a point of all zeros,
// when the text does not match or names no real date and time.
bool BypassPointFromText(const QString& Text, bypass_point_t& Point);

struct bypass_entry_t
{
    bypass_point_t start;
    bypass_point_t end;
    bool endMissing = false; // enabled, with a start, but its end text missing or broken
};
// The keys of entry Index: "%1-enabled" for every entry, the other three for an enabled one.
void AddBypassKeys(file_values_t& Values, int Index, const bypass_entry_t& Entry);
// Entry Index as the file gives it: all zeros when not enabled; a start or end text that is
// missing or does not match gives that point all zeros (a bad start so disables the entry);
// a yearly repeat sets the start year byte to 100.
bypass_entry_t BypassEntryFromFile(const CFileGroupReader& Bypasses, int Index);

// ".zpr" is appended unless the name holds it somewhere, in any letter case.
QString SettingsFileName(const QString& Chosen);

// A real settings file is about 1 KB: the import refuses a larger one than this unread, and
// the save writes none.
constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

// The text that the toolkit's INI store makes of the file text Old (empty: no file) when it
// sets every key of the groups, keeping whatever else Old holds; its scratch copies are made
// beside FileName and removed again. False when no complete text came out, checked by reading
// it back.
bool MergedSettingsText(const QString& FileName, const QByteArray& Old, const settings_file_t& File,
                        QByteArray& Text);
// Writes Text through the save file, not yet open, and commits it only when every byte went
// out and was synced to the disk and closed without an error; otherwise the file it would
// replace stays as it was.
bool CommitSettingsText(QSaveFile& Out, const QByteArray& Text);

// Sets every key of the groups in the file, leaving whatever else it holds; false when the
// file could not be written, and then the file is as it was. An existing file that
// ReadSettingsFile refuses is refused here too, unopened, and so is a new text over
// MaxSettingsFileSize.
bool WriteSettingsFile(const QString& FileName, const settings_file_t& File);
// Every key of the six groups; a missing, unreadable or non-INI file gives none or some, a
// file over MaxSettingsFileSize or one that is no regular file none.
settings_file_t ReadSettingsFile(const QString& FileName);
