// The settings file's plain rules without a window: names, which groups apply, defaults, the
// level scale, bypass points as text, the file's name, and the file written and read.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/settingsfile.h"
#include "platform/testswitches.h"
#include "tests/support/diskfault.h"
#include "tests/support/hangguard.h"
#include "tests/support/smallfilesystem.h"
#include "tests/support/wirerecordsupport.h"

namespace
{
// Builds the limiter as the tests see it from three bytes. The defaults, software 50 and features
// 0x06, are those of the ZPR model rows in exportedGroups_data, so a call with the model alone
// stands for a limiter with every group.
file_limiter_t Limiter(uint8_t Model, uint8_t Sw = 50, uint8_t Features = 0x06)
{
    file_limiter_t L;
    L.modelCode = Model;
    L.sw = Sw;
    L.features = Features;
    return L;
}

// Prints a point's fields as minute, hour, day, month, year with blanks between them, so that
// QCOMPARE shows which field differs. BypassPoint(30, 10, 24, 12, 26) prints as "30 10 24 12 26".
QString Fields(const bypass_point_t& P)
{
    return QString("%1 %2 %3 %4 %5").arg(P.minute).arg(P.hour).arg(P.day).arg(P.month).arg(P.year);
}

// A file that cannot be opened reads as an empty array. A missing file therefore compares equal to
// an empty one.
QByteArray ReadAll(const QString& Name)
{
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray();
    return File.readAll();
}

// True only when the open succeeds and the whole of Bytes was written. Opening WriteOnly empties
// any file already there, so the file ends up holding exactly Bytes.
bool WriteAll(const QString& Name, const QByteArray& Bytes)
{
    QFile File(Name);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// 1048576 bytes, the size up to which ReadSettingsFile reads a file, as
// readRefusesOversizedFile_data shows.
constexpr qint64 MiB = 1024 * 1024;

// What the toolkit's own store makes of the file Old (none when null) with the keys set over
// it: the text that other copies of the tool read.
QByteArray StoreText(const QByteArray& Old, const settings_file_t& File)
{
    // The temporary folder is removed on return, so the copy never touches a test's own file.
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("store.zpr");
    // A null Old means that no file exists beforehand, while an empty Old writes an empty file.
    // writeAsTheStoreWrites_data has a row for each. The text "no copy" can equal no real store
    // text, so a failed copy makes the comparison fail.
    if (!Old.isNull() && !WriteAll(Name, Old))
        return "no copy";
    {
        // The inner scope destroys QSettings before ReadAll runs. That destruction flushes the
        // keys to disk, and without it ReadAll would still see Old.
        QSettings Settings(Name, QSettings::IniFormat);
        for (int i = 0; i < FileGroupCount; ++i)
        {
            const file_values_t& Group = File.groups[i];
            // A group's name followed by a slash puts the key in that group's section. Values go
            // through FileText, the same text forms WriteSettingsFile is checked against.
            const QString Prefix = QString(FileGroupName(FileGroupAt(i))) + '/';
            for (auto Key = Group.constBegin(); Key != Group.constEnd(); ++Key)
                Settings.setValue(Prefix + Key.key(), FileText(Key.value()));
        }
    }
    return ReadAll(Name);
}

// An export of a timeslot model, every group.
settings_file_t FullExport()
{
    // Every group gets keys, so a comparison against StoreText covers all six sections.
    settings_file_t File;
    file_values_t& Limiter = File[file_group_t::Limiter];
    Limiter.insert(KeyModel, QString("ZPR3TS"));
    Limiter.insert(KeyAutoDst, true);
    Limiter.insert(KeyThresholdRangeMin, -20);
    Limiter.insert(KeyThresholdRangeMax, 3);
    Limiter.insert(KeyOutputRangeMin, -50);
    Limiter.insert(KeyOutputRangeMax, -10);
    File[file_group_t::Softpanel].insert(KeyOutput, -25.5);
    File[file_group_t::Softpanel].insert(KeyEnable, true);
    File[file_group_t::Peaklimiter].insert(KeyThreshold, 3.5);
    File[file_group_t::ZPR3Settings].insert(KeyFilter, 2);
    for (int Day = 0; Day < 7; ++Day)
        for (int Slot = 0; Slot < 3; ++Slot)
        {
            // 7 days by 3 slots makes 21 time keys and 21 level keys. The time is 60 times the day
            // plus the slot, so day 2, slot 1 holds 121. The level is 10 times the slot.
            File[file_group_t::Timeslots].insert(TimeslotTimeKey(Day, Slot), 60 * Day + Slot);
            File[file_group_t::Timeslots].insert(TimeslotLevelKey(Day, Slot), Slot * 10);
        }
    bypass_entry_t Entry;
    // 10:30 on 24 December and 02:00 on 26 December, year 26, in the minute, hour, day, month,
    // year order of BypassPoint.
    Entry.start = BypassPoint(30, 10, 24, 12, 26);
    Entry.end = BypassPoint(0, 2, 26, 12, 26);
    // Entries 1, 3, 5, 7 and 9 get the dated entry. The even ones get a default-constructed entry,
    // so both kinds of key sets from AddBypassKeys appear.
    for (int i = 0; i < 10; ++i)
        AddBypassKeys(File[file_group_t::Bypasses], i, i % 2 ? Entry : bypass_entry_t());
    return File;
}

// A file the toolkit wrote, with Count keys of a group the export does not know: keys and
// values with characters that the store escapes or quotes.
QByteArray FileWithNotes(int Count)
{
    // The file comes from QSettings itself, so its escaping is the toolkit's own. The inner scope
    // flushes it before it is read back.
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("notes.zpr");
    {
        QSettings Settings(Name, QSettings::IniFormat);
        Settings.setValue("Limiter/model", "ZPR2");
        // A key that the export does not set but whose group, Limiter, the export does know.
        Settings.setValue("Limiter/legacy key", "kept");
        for (int i = 0; i < Count; ++i)
            Settings.setValue(QString("Notes/hall %1 \u00e4=;#").arg(i),
                              QString(" stage, \"left\"; %1 \u00fc\\ ").arg(i));
    }
    return ReadAll(Name);
}

// The entries of the folder, folders among them, other than Except.
QStringList FolderFiles(const QString& Folder, const QString& Except = QString())
{
    // Hidden and system entries are listed too, so a temporary file with a leading dot would still
    // show up. Sorting by name keeps the list stable for comparison.
    QStringList Files = QDir(Folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // Lets the small filesystem's filler file be left out of the comparison.
    Files.removeAll(Except);
    return Files;
}

// A file with the model first, filled up to Size bytes by one long value.
QByteArray FileOfSize(qint64 Size)
{
    // Two Limiter keys, then a Padding section whose one value fills the rest. A read therefore
    // yields exactly two keys, since Padding is not one of the six groups. Size must be larger
    // than this header plus the final newline.
    QByteArray Text = "[Limiter]\nmodel=ZPR3TS\nthresholdrangemin=-10\n[Padding]\nfill=";
    // The header plus padding plus newline add up to Size exactly. For MiB + 1, that is 1048577
    // bytes.
    Text += QByteArray(static_cast<int>(Size - Text.size() - 1), 'x');
    Text += '\n';
    return Text;
}

// A save file on a filesystem with room for Room bytes more: the write that reaches past it is
// cut short, later ones fail, and the save file does not notice, as the toolkit's own misses a
// failure met when it empties its buffer.
class CFullSaveFile : public QSaveFile
{
public:
    CFullSaveFile(const QString& Name, qint64 Room)
        : QSaveFile(Name),
          room(Room)
    {}

protected:
    // Passes on at most the remaining room. With room 100 and a 300-byte write, 100 bytes go
    // through and 100 is returned, a short write. Every later write then returns -1, while a
    // zero-length one still returns 0.
    qint64 writeData(const char* pData, qint64 Len) override
    {
        const qint64 Taken = std::min(Len, room);
        if (Taken <= 0)
            return Len == 0 ? 0 : -1;
        const qint64 Written = QSaveFile::writeData(pData, Taken);
        // A negative result from the base class takes nothing from the room, so an error never
        // adds room.
        room -= std::max<qint64>(Written, 0);
        return Written;
    }

private:
    // Bytes the save file still accepts; each successful write lowers it.
    qint64 room;
};

// The groups' letters: L Limiter, S Softpanel, Z ZPR3Settings, P Peaklimiter, T Timeslots,
// B Bypasses.
const char GroupLetters[] = "LSZPTB";

// Collects the letter of each group that ExportWritesGroup accepts, in group order. A ZPR3TS
// limiter at software 50 with features 0x06 gives "LSZPTB".
QString ExportedGroups(const file_limiter_t& L)
{
    QString Letters;
    for (int i = 0; i < FileGroupCount; ++i)
        if (ExportWritesGroup(FileGroupAt(i), L))
            Letters += QLatin1Char(GroupLetters[i]);
    return Letters;
}

// The same for import, where the decision also depends on the model named in the file.
QString ImportedGroups(const QString& FileModel, const file_limiter_t& L)
{
    QString Letters;
    for (int i = 0; i < FileGroupCount; ++i)
        if (ImportAppliesGroup(FileGroupAt(i), FileModel, L))
            Letters += QLatin1Char(GroupLetters[i]);
    return Letters;
}
} // namespace

// QTest runs the private slots in the order they are declared, with initTestCase once before all
// the others.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the resource named res and turns off real devices before the first test, so
        // every test runs with both in place.
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
    }
    void groupNames();
    void exportedGroups_data();
    void exportedGroups();
    void importedGroups_data();
    void importedGroups();
    void modelNames();
    void defaults();
    void reader();
    void levelScale();
    void patternKeys();
    void fileText();
    void pointText_data();
    void pointText();
    void pointFromText_data();
    void pointFromText();
    void bypassKeys();
    void bypassEntryFromFile();
    void fileName_data();
    void fileName();
    void writeAndRead();
    void writeKeepsOtherKeys();
    void writeFailure();
    void writeOverNonIniFile();
    void writeAsTheStoreWrites_data();
    void writeAsTheStoreWrites();
    void commitOnFilesystemRunningOut();
    void writeOnNearlyFullFilesystem();
    void writeWithoutTheTemporaryFolder_data();
    void writeWithoutTheTemporaryFolder();
    void writeRefusesWhatOpenRefuses_data();
    void writeRefusesWhatOpenRefuses();
    void writeStaysWithinTheReadLimit_data();
    void writeStaysWithinTheReadLimit();
    void writeFailsAtTheEnd_data();
    void writeFailsAtTheEnd();
    void writeKeepsThePermissions();
    void writeOverUnwritableFile_data();
    void writeOverUnwritableFile();
    void readMissingOrForeignFile();
    void readRefusesOversizedFile_data();
    void readRefusesOversizedFile();
    void readRefusesDevices();
};

// Fixes the names and the order that FileGroupAt gives. GroupLetters and the section names in
// written files rely on that order.
void TestSettingsFile::groupNames()
{
    QStringList Names;
    for (int i = 0; i < FileGroupCount; ++i)
        Names << FileGroupName(FileGroupAt(i));
    QCOMPARE(Names, QStringList({"Limiter", "Softpanel", "ZPR3Settings", "Peaklimiter", "Timeslots",
                                 "Bypasses"}));
}

void TestSettingsFile::exportedGroups_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("features");
    QTest::addColumn<QString>("groups");
    // Model 255 with software 0 leaves only the Limiter group.
    QTest::newRow("none identified") << 255 << 0 << 0 << "L";
    QTest::newRow("ZPR2") << 0 << 50 << 0x06 << "LSP";
    QTest::newRow("ZPR2TS") << 1 << 50 << 0x06 << "LSPTB";
    QTest::newRow("ZPR3") << 2 << 50 << 0x06 << "LSZP";
    QTest::newRow("ZPR3TS") << 3 << 50 << 0x06 << "LSZPTB";
    QTest::newRow("ZPRLOCK") << 4 << 50 << 0x06 << "LSZPTB";
    // Against the ZPR3TS row, software 49 instead of 50 drops only S.
    QTest::newRow("firmware 4.9") << 3 << 49 << 0x06 << "LZPTB";
    // Features 0x02 instead of 0x06 drops only P.
    QTest::newRow("no peak limiter") << 3 << 50 << 0x02 << "LSZTB";
    // An unknown model code gets the same groups as ZPR2.
    QTest::newRow("unknown model") << 7 << 50 << 0x04 << "LSP";
}

void TestSettingsFile::exportedGroups()
{
    // The columns are int because the values are fetched and narrowed to uint8_t; every row's
    // value fits in a byte.
    QFETCH(int, model);
    QFETCH(int, sw);
    QFETCH(int, features);
    QFETCH(QString, groups);
    QCOMPARE(ExportedGroups(Limiter(uint8_t(model), uint8_t(sw), uint8_t(features))), groups);
}

void TestSettingsFile::importedGroups_data()
{
    QTest::addColumn<QString>("fileModel");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("features");
    QTest::addColumn<QString>("groups");
    // The file's model decides its own groups, the limiter the others.
    QTest::newRow("ZPR3TS file, ZPR2 limiter") << "ZPR3TS" << 0 << 50 << 0x02 << "LSZTB";
    // A ZPR2 file brings neither Z nor T nor B, even on a ZPR3TS limiter.
    QTest::newRow("ZPR2 file, ZPR3TS limiter") << "ZPR2" << 3 << 50 << 0x06 << "LSP";
    // The file's model gives T and B. Software 49 with features 0 takes away S and P.
    QTest::newRow("ZPR2TS file, old firmware") << "ZPR2TS" << 1 << 49 << 0x00 << "LTB";
    // Z comes from the ZPR3 file alone. The unidentified limiter adds neither S nor P.
    QTest::newRow("ZPR3 file, none identified") << "ZPR3" << 255 << 0 << 0 << "LZ";
    // With a ZPRLOCK file, features 0x04 still give all six groups.
    QTest::newRow("ZPRLOCK file") << "ZPRLOCK" << 4 << 50 << 0x04 << "LSZPTB";
}

void TestSettingsFile::importedGroups()
{
    QFETCH(QString, fileModel);
    QFETCH(int, model);
    QFETCH(int, sw);
    QFETCH(int, features);
    QFETCH(QString, groups);
    QCOMPARE(ImportedGroups(fileModel, Limiter(uint8_t(model), uint8_t(sw), uint8_t(features))),
             groups);
}

void TestSettingsFile::modelNames()
{
    // Only these five exact names are accepted.
    for (const char* pName : {"ZPR2", "ZPR2TS", "ZPR3", "ZPR3TS", "ZPRLOCK"})
        QVERIFY2(IsFileModelName(pName), pName);
    // Lower case, mixed case, an unknown number and any blank before, after or inside are all
    // refused, so the match is exact and case-sensitive.
    for (const char* pName : {"", "zpr3", "ZPR3ts", "ZPR4", " ZPR3", "ZPR3 ", "ZPR LOCK"})
        QVERIFY2(!IsFileModelName(pName), pName);
}

void TestSettingsFile::defaults()
{
    struct row_t
    {
        file_group_t group;
        const char* pKey;
        QVariant value;
    };
    const row_t Rows[] = {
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
    // Each listed key must have a default and match it, value and type as QVariant compares them.
    for (const row_t& Row : Rows)
    {
        const QVariant Default = FileDefault(Row.group, Row.pKey);
        QVERIFY2(Default.isValid(), Row.pKey);
        QCOMPARE(Default, Row.value);
    }
    // The model has no default; a key of one group is not another's.
    QVERIFY(!FileDefault(file_group_t::Limiter, KeyModel).isValid());
    QVERIFY(!FileDefault(file_group_t::Limiter, KeyOutput).isValid());
    // Timeslot keys have no default.
    QVERIFY(!FileDefault(file_group_t::Timeslots, TimeslotTimeKey(0, 0)).isValid());
}

void TestSettingsFile::reader()
{
    file_values_t Values;
    Values.insert(KeyThreshold, "-12.5");
    Values.insert(KeyTriggerLevel, "loud");
    Values.insert(KeyAttackTime, "fast");
    Values.insert(KeyEnable, "true");
    Values.insert(KeyFilter, "7");
    // The reader reads typed values from the group's text values. It falls back to the group's
    // default only when a key is absent.
    const CFileGroupReader Peak(file_group_t::Peaklimiter, Values);
    QCOMPARE(Peak.Real(KeyThreshold), -12.5);
    QVERIFY(Peak.Bool(KeyEnable));
    // Present but no number: 0, not the default.
    QCOMPARE(Peak.Real(KeyTriggerLevel), 0.0);
    QCOMPARE(Peak.Int(KeyAttackTime), 0);
    // Missing: the default.
    QCOMPARE(Peak.Int(KeyReleaseTime), 500);
    QCOMPARE(Peak.Real(KeyReductionLevel), 6.0);
    // A key of another group reads as that group's, here none.
    QCOMPARE(Peak.Int(KeyFilter), 7);
    QCOMPARE(Peak.Int(KeyResetTime), 0);

    file_values_t Panel;
    Panel.insert(KeyBypass, "false");
    Panel.insert(KeyMic, "0");
    Panel.insert(KeyEnable, "yes");
    const CFileGroupReader Softpanel(file_group_t::Softpanel, Panel);
    QVERIFY(!Softpanel.Bool(KeyBypass));
    QVERIFY(!Softpanel.Bool(KeyMic));
    // The toolkit's boolean: only empty, "0" and "false" read as false.
    QVERIFY(Softpanel.Bool(KeyEnable));
    // Absent, so the Softpanel default of -30.0 applies.
    QCOMPARE(Softpanel.Real(KeyOutput), -30.0);

    file_values_t Levels;
    Levels.insert(TimeslotLevelKey(0, 0), "-1");
    Levels.insert(TimeslotLevelKey(0, 1), "256");
    const CFileGroupReader Timeslots(file_group_t::Timeslots, Levels);
    // The text "-1" read as unsigned gives 0.
    QCOMPARE(Timeslots.UInt(TimeslotLevelKey(0, 0)), 0u);
    // Only the low byte is checked, so "256" passes whether it reads as 256 or as 0.
    QCOMPARE(Timeslots.UInt(TimeslotLevelKey(0, 1)) & 0xFF, 0u);
    // An absent level key with no timeslot default reads as 0.
    QCOMPARE(Timeslots.UInt(TimeslotLevelKey(0, 2)), 0u);
    QCOMPARE(Timeslots.Int(TimeslotTimeKey(6, 2)), 0);
    // The text of an absent key is an empty string.
    QCOMPARE(Timeslots.Text(TimeslotTimeKey(6, 2)), QString());
}

void TestSettingsFile::levelScale()
{
    // With the flag set, the file holds the shown level minus 120 and the shown level is the
    // file's plus 120. So 60 becomes -60, 120 becomes 0 and 90.0 becomes -30.0. Without the flag
    // both directions leave the value as it is, ints and doubles alike.
    QCOMPARE(FileLevel(60, true), -60);
    QCOMPARE(FileLevel(120, true), 0);
    QCOMPARE(FileLevel(90.0, true), -30.0);
    QCOMPARE(FileLevel(-30, false), -30);
    QCOMPARE(FileLevel(-9.5, false), -9.5);
    QCOMPARE(ShownLevel(-60, true), 60);
    QCOMPARE(ShownLevel(-30.0, true), 90.0);
    QCOMPARE(ShownLevel(-60, false), -60);
    QCOMPARE(ShownLevel(-30.0, false), -30.0);
    // A file may hold any integer: the lock offset saturates instead of overflowing.
    QCOMPARE(ShownLevel(std::numeric_limits<int>::max() - 100, true),
             std::numeric_limits<int>::max());
    QCOMPARE(ShownLevel(std::numeric_limits<int>::max(), false), std::numeric_limits<int>::max());
    // INT_MIN + 100 minus 120 would pass below INT_MIN, so the result stops there. INT_MIN plus
    // 120 fits and is returned exactly.
    QCOMPARE(FileLevel(std::numeric_limits<int>::min() + 100, true),
             std::numeric_limits<int>::min());
    QCOMPARE(ShownLevel(std::numeric_limits<int>::min(), true),
             std::numeric_limits<int>::min() + 120);
}

void TestSettingsFile::patternKeys()
{
    // Timeslot keys are day, slot and kind joined by hyphens. Bypass keys are the index, a hyphen
    // and the kind. bypassEntryFromFile and writeAndRead write these forms as literals.
    QCOMPARE(TimeslotTimeKey(0, 0), QString("0-0-time"));
    QCOMPARE(TimeslotLevelKey(6, 2), QString("6-2-db"));
    QCOMPARE(BypassEnabledKey(0), QString("0-enabled"));
    QCOMPARE(BypassAnnualRepeatKey(9), QString("9-annualrepeat"));
    QCOMPARE(BypassStartKey(3), QString("3-start"));
    QCOMPARE(BypassEndKey(3), QString("3-end"));
}

void TestSettingsFile::fileText()
{
    QCOMPARE(FileText(true), QString("true"));
    QCOMPARE(FileText(false), QString("false"));
    QCOMPARE(FileText(-24), QString("-24"));
    // Whole doubles lose their ".0". Sums such as 0.1 + 0.2 and 85.3 - 120.0 come out in their
    // short form rather than with the digits of binary rounding.
    QCOMPARE(FileText(-30.0), QString("-30"));
    QCOMPARE(FileText(6.5), QString("6.5"));
    QCOMPARE(FileText(85.3 - 120.0), QString("-34.7"));
    QCOMPARE(FileText(0.1 + 0.2), QString("0.3"));
    QCOMPARE(FileText(QString("ZPR3TS")), QString("ZPR3TS"));
    // A null string is written as an empty text.
    QCOMPARE(FileText(QString()), QString());
}

void TestSettingsFile::pointText_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    // The text is year, month, day, then hour and minute: two digits each, joined by hyphens, an
    // underscore and a colon.
    QTest::newRow("christmas") << 30 << 10 << 24 << 12 << 26 << "26-12-24_10:30";
    // A one-digit year byte is padded with a zero.
    QTest::newRow("year byte 5") << 0 << 0 << 1 << 1 << 5 << "05-01-01_00:00";
    // Year 100, which marks a yearly repeat, is written as "00".
    QTest::newRow("every year") << 59 << 23 << 31 << 12 << 100 << "00-12-31_23:59";
}

void TestSettingsFile::pointText()
{
    QFETCH(int, minute);
    QFETCH(int, hour);
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(QString, text);
    QCOMPARE(BypassPointText(BypassPoint(minute, hour, day, month, year)), text);

    // Back again; a yearly repeat comes back as year 0, the entry sets 100 itself.
    bypass_point_t Read = BypassPoint(1, 1, 1, 1, 1);
    QVERIFY(BypassPointFromText(text, Read));
    // year % 100 maps 100 to 0 and leaves the other years unchanged.
    QCOMPARE(Fields(Read), Fields(BypassPoint(minute, hour, day, month, year % 100)));
}

void TestSettingsFile::pointFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("fields");
    // 29 February holds in years 00 and 24 but not in 26, so the day is checked against the
    // month's length in that year.
    QTest::newRow("29 February 2000") << "00-02-29_12:00" << true << "0 12 29 2 0";
    QTest::newRow("29 February 2024") << "24-02-29_00:00" << true << "0 0 29 2 24";
    // Every refused text leaves all five fields at zero.
    QTest::newRow("29 February 2026") << "26-02-29_00:00" << false << "0 0 0 0 0";
    QTest::newRow("month 13") << "26-13-01_00:00" << false << "0 0 0 0 0";
    QTest::newRow("day 0") << "26-01-00_00:00" << false << "0 0 0 0 0";
    QTest::newRow("hour 24") << "26-01-01_24:00" << false << "0 0 0 0 0";
    QTest::newRow("minute 60") << "26-01-01_10:60" << false << "0 0 0 0 0";
    // The separators, the two-digit width and digits only are all enforced, so a blank, one digit,
    // four digits or a sign each fail.
    QTest::newRow("blank for underscore") << "26-01-01 10:00" << false << "0 0 0 0 0";
    QTest::newRow("one digit") << "26-1-01_10:00" << false << "0 0 0 0 0";
    QTest::newRow("four-digit year") << "2026-01-01_10:00" << false << "0 0 0 0 0";
    QTest::newRow("sign") << "26-01-+1_10:00" << false << "0 0 0 0 0";
    QTest::newRow("empty") << "" << false << "0 0 0 0 0";
    QTest::newRow("words") << "next christmas" << false << "0 0 0 0 0";
}

void TestSettingsFile::pointFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, fields);
    // The fields start at 9, so rows expecting "0 0 0 0 0" show that a failed parse clears every
    // field rather than leaving it as it was.
    bypass_point_t Read = BypassPoint(9, 9, 9, 9, 9);
    QCOMPARE(BypassPointFromText(text, Read), ok);
    QCOMPARE(Fields(Read), fields);
}

void TestSettingsFile::bypassKeys()
{
    file_values_t Values;
    bypass_entry_t Disabled;
    // The start day is 0, so AddBypassKeys treats the entry as disabled and writes only its
    // enabled key, as false.
    Disabled.start = BypassPoint(30, 10, 0, 12, 26); // only the start day counts
    AddBypassKeys(Values, 0, Disabled);
    QCOMPARE(Values.keys(), QStringList({"0-enabled"}));
    QCOMPARE(Values.value("0-enabled"), QVariant(false));

    bypass_entry_t Yearly;
    Yearly.start = BypassPoint(0, 8, 1, 7, 100);
    Yearly.end = BypassPoint(0, 18, 31, 8, 100);
    // Year 100 in the start makes the entry repeat yearly. Both texts then carry year "00".
    AddBypassKeys(Values, 9, Yearly);
    QCOMPARE(Values.value("9-enabled"), QVariant(true));
    QCOMPARE(Values.value("9-annualrepeat"), QVariant(true));
    QCOMPARE(Values.value("9-start"), QVariant("00-07-01_08:00"));
    QCOMPARE(Values.value("9-end"), QVariant("00-08-31_18:00"));

    bypass_entry_t Once;
    Once.start = BypassPoint(30, 10, 24, 12, 5);
    Once.end = BypassPoint(0, 2, 26, 12, 5);
    AddBypassKeys(Values, 4, Once);
    QCOMPARE(Values.value("4-annualrepeat"), QVariant(false));
    QCOMPARE(Values.value("4-start"), QVariant("05-12-24_10:30"));
    QCOMPARE(Values.value("4-end"), QVariant("05-12-26_02:00"));
    // Keys from all three calls gather in Values: one for the disabled entry and four for each
    // enabled one, 9 in all.
    QCOMPARE(Values.size(), 1 + 4 + 4);
}

void TestSettingsFile::bypassEntryFromFile()
{
    file_values_t Values;
    // 0: disabled, whatever else it holds.
    Values.insert("0-enabled", "false");
    Values.insert("0-start", "26-12-24_10:30");
    Values.insert("0-end", "26-12-26_02:00");
    // 1: once.
    Values.insert("1-enabled", "true");
    Values.insert("1-annualrepeat", "false");
    Values.insert("1-start", "26-12-24_10:30");
    Values.insert("1-end", "26-12-26_02:00");
    // 2: every year; the end keeps its parsed year.
    Values.insert("2-enabled", "true");
    Values.insert("2-annualrepeat", "true");
    Values.insert("2-start", "00-07-01_08:00");
    Values.insert("2-end", "00-08-31_18:00");
    // 3: a start that does not exist disables the entry.
    Values.insert("3-enabled", "true");
    Values.insert("3-annualrepeat", "true");
    Values.insert("3-start", "26-02-30_08:00");
    Values.insert("3-end", "26-03-01_08:00");
    // 4: a bad end.
    Values.insert("4-enabled", "true");
    Values.insert("4-start", "26-03-01_08:00");
    Values.insert("4-end", "tomorrow");
    // 5: enabled without texts.
    Values.insert("5-enabled", "true");
    // 6 to 9: nothing at all.
    const CFileGroupReader Bypasses(file_group_t::Bypasses, Values);

    // Each failed or absent point is compared with a default-constructed point.
    const QString Zero = Fields(bypass_point_t());
    // A false enabled key yields zero points even though both texts are valid.
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 0).start), Zero);
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 0).end), Zero);
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 1).start),
             Fields(BypassPoint(30, 10, 24, 12, 26)));
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 1).end), Fields(BypassPoint(0, 2, 26, 12, 26)));
    // The yearly start gets year 100, while the end keeps the 0 parsed from "00".
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 2).start), Fields(BypassPoint(0, 8, 1, 7, 100)));
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 2).end), Fields(BypassPoint(0, 18, 31, 8, 0)));
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 3).start), Zero);
    // The start 30 February fails and disables the entry, yet the valid end is still returned.
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 3).end), Fields(BypassPoint(0, 8, 1, 3, 26)));
    // Entry 4 has no annualrepeat key, so its start keeps year 26.
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 4).start), Fields(BypassPoint(0, 8, 1, 3, 26)));
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 4).end), Zero);
    // Only an entry with a start can miss its end; a disabled one misses nothing.
    QVERIFY(BypassEntryFromFile(Bypasses, 4).endMissing);
    QVERIFY(!BypassEntryFromFile(Bypasses, 1).endMissing);
    QVERIFY(!BypassEntryFromFile(Bypasses, 3).endMissing);
    QVERIFY(!BypassEntryFromFile(Bypasses, 5).endMissing);
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 5).start), Zero);
    QCOMPARE(Fields(BypassEntryFromFile(Bypasses, 5).end), Zero);
    // Entries with no keys at all come back with zero points.
    for (int i = 6; i < 10; ++i)
        QCOMPARE(Fields(BypassEntryFromFile(Bypasses, i).start), Zero);
}

void TestSettingsFile::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    // Rows where the name already holds ".zpr", with capitals too and even in the middle or in a
    // folder name, are used as given. Any other name gets ".zpr" added, a plain "zpr" without the
    // dot and another extension included.
    QTest::newRow("plain") << "/tmp/hall"
                           << "/tmp/hall.zpr";
    QTest::newRow("with it") << "/tmp/hall.zpr"
                             << "/tmp/hall.zpr";
    QTest::newRow("capitals") << "/tmp/hall.ZPR"
                              << "/tmp/hall.ZPR";
    QTest::newRow("in the middle") << "/tmp/hall.Zpr.old"
                                   << "/tmp/hall.Zpr.old";
    QTest::newRow("in a folder name") << "/tmp/a.zpr/hall"
                                      << "/tmp/a.zpr/hall";
    QTest::newRow("without the dot") << "/tmp/hallzpr"
                                     << "/tmp/hallzpr.zpr";
    QTest::newRow("another extension") << "/tmp/hall.ini"
                                       << "/tmp/hall.ini.zpr";
}

void TestSettingsFile::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(SettingsFileName(chosen), used);
}

void TestSettingsFile::writeAndRead()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Name = Dir.filePath("round.zpr");

    settings_file_t File;
    File[file_group_t::Limiter].insert(KeyModel, QString("ZPR3TS"));
    File[file_group_t::Limiter].insert(KeyAutoDst, false);
    File[file_group_t::Limiter].insert(KeyOutputRangeMin, -30);
    File[file_group_t::Softpanel].insert(KeyOutput, -30.0);
    File[file_group_t::Softpanel].insert(KeyThreshold, 6.5);
    File[file_group_t::Bypasses].insert("0-start", QString("26-12-24_10:30"));
    // Values are given as bool, int, double and string, and the file must show their text forms.
    QVERIFY(WriteSettingsFile(Name, File));

    // The store's text forms, the groups as sections.
    const QByteArray Text = ReadAll(Name);
    // Keys appear in lower case under each group's section, and -30.0 is written as -30.
    for (const char* pLine : {"[Limiter]\n", "model=ZPR3TS\n", "autodst=false\n",
                              "outputrangemin=-30\n", "[Softpanel]\n", "output=-30\n",
                              "threshold=6.5\n", "[Bypasses]\n", "0-start=26-12-24_10:30\n"})
        QVERIFY2(Text.contains(pLine), pLine);
    // A group without keys leaves no section.
    QVERIFY(!Text.contains("[Timeslots]"));

    const settings_file_t Read = ReadSettingsFile(Name);
    QCOMPARE(Read[file_group_t::Limiter].keys(),
             QStringList({"autodst", "model", "outputrangemin"}));
    QCOMPARE(Read[file_group_t::Limiter].value(KeyModel).toString(), QString("ZPR3TS"));
    QCOMPARE(Read[file_group_t::Softpanel].value(KeyThreshold).toDouble(), 6.5);
    QCOMPARE(Read[file_group_t::Bypasses].value("0-start").toString(), QString("26-12-24_10:30"));
    QVERIFY(Read[file_group_t::Timeslots].isEmpty());
}

void TestSettingsFile::writeKeepsOtherKeys()
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("old.zpr");
    // Besides keys the export sets, the old file has an extra Limiter key, Timeslots keys and a
    // Notes section that no group covers.
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\nautodst=true\nlegacy=1\n"
                           "[Timeslots]\n0-0-time=600\n0-0-db=3\n[Notes]\ntext=keep me\n"));

    settings_file_t File;
    File[file_group_t::Limiter].insert(KeyModel, QString("ZPR3"));
    File[file_group_t::Limiter].insert(KeyAutoDst, false);
    // Only the two given keys are replaced. Every other key of the old file must remain.
    QVERIFY(WriteSettingsFile(Name, File));

    const settings_file_t Read = ReadSettingsFile(Name);
    QCOMPARE(Read[file_group_t::Limiter].value(KeyModel).toString(), QString("ZPR3"));
    // The written false reads back as the text "false".
    QCOMPARE(Read[file_group_t::Limiter].value(KeyAutoDst).toString(), QString("false"));
    QCOMPARE(Read[file_group_t::Limiter].value("legacy").toString(), QString("1"));
    QCOMPARE(Read[file_group_t::Timeslots].value("0-0-time").toInt(), 600);
    // Notes is not one of the six groups, so QSettings itself is used to check that it was kept.
    QSettings Other(Name, QSettings::IniFormat);
    QCOMPARE(Other.value("Notes/text").toString(), QString("keep me"));
}

void TestSettingsFile::writeFailure()
{
    QTemporaryDir Dir;
    // A folder where a regular file stands cannot be made, for root neither.
    const QString Plain = Dir.filePath("plain");
    QVERIFY(WriteAll(Plain, "not a folder"));
    const QString Name = Plain + "/hall.zpr";

    settings_file_t File;
    File[file_group_t::Limiter].insert(KeyModel, QString("ZPR3"));
    // The save fails without making the file.
    QVERIFY(!WriteSettingsFile(Name, File));
    QVERIFY(!QFile::exists(Name));
    // The file standing in the way is left as it was.
    QCOMPARE(ReadAll(Plain), QByteArray("not a folder"));
}

void TestSettingsFile::writeOverNonIniFile()
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("foreign.zpr");
    // The explicit length keeps the bytes after the zero byte.
    QVERIFY(WriteAll(Name, QByteArray("\x01\x02\x00[Limiter\nbinary", 17)));

    settings_file_t File;
    File[file_group_t::Limiter].insert(KeyModel, QString("ZPR2"));
    // The store reports the old file's format, yet it wrote the new one.
    QVERIFY(WriteSettingsFile(Name, File));
    QCOMPARE(ReadSettingsFile(Name)[file_group_t::Limiter].value(KeyModel).toString(),
             QString("ZPR2"));
}

void TestSettingsFile::readMissingOrForeignFile()
{
    QTemporaryDir Dir;
    // Reading a name that does not exist gives six empty groups and does not create the file.
    const settings_file_t Missing = ReadSettingsFile(Dir.filePath("missing.zpr"));
    for (const file_values_t& Group : Missing.groups)
        QVERIFY(Group.isEmpty());
    QVERIFY(!QFile::exists(Dir.filePath("missing.zpr")));

    const QString Foreign = Dir.filePath("picture.zpr");
    QVERIFY(WriteAll(Foreign, QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)));
    // Whatever a non-INI file yields for the model, it is not a valid model name.
    QVERIFY(!IsFileModelName(
        ReadSettingsFile(Foreign)[file_group_t::Limiter].value(KeyModel).toString()));
}

void TestSettingsFile::readRefusesOversizedFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // Exactly 1 MiB is still read, and one byte more is not.
    QTest::newRow("1 MiB") << MiB << true;
    QTest::newRow("a byte more") << MiB + 1 << false;
    QTest::newRow("20 MB") << qint64(20000000) << false;
}

void TestSettingsFile::readRefusesOversizedFile()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("big.zpr");
    QVERIFY(WriteAll(Name, FileOfSize(size)));
    // FileOfSize gives exactly the row's size.
    QCOMPARE(QFileInfo(Name).size(), size);

    const settings_file_t File = ReadSettingsFile(Name);
    QCOMPARE(File[file_group_t::Limiter].value(KeyModel).toString(), QString(read ? "ZPR3TS" : ""));
    int Keys = 0;
    for (const file_values_t& Group : File.groups)
        Keys += Group.size();
    // Two keys when the file is read: model and thresholdrangemin, since Padding is not counted
    // among the groups. Past the limit there are none at all, so the whole file is refused rather
    // than read up to the limit.
    QCOMPARE(Keys, read ? 2 : 0);
}

void TestSettingsFile::readRefusesDevices()
{
    // No size to check: it would be read without end.
    const settings_file_t File = ReadSettingsFile("/dev/zero");
    for (const file_values_t& Group : File.groups)
        QVERIFY(Group.isEmpty());
}

void TestSettingsFile::writeAsTheStoreWrites_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    // An older export for ZPR2TS with a timeslot key, 9-9-time, that FullExport does not set. The
    // merge must keep it as the store would. The lambda is called on the spot.
    QTest::newRow("older export") << StoreText(QByteArray(), [] {
        settings_file_t File = FullExport();
        File[file_group_t::Limiter].insert(KeyModel, QString("ZPR2TS"));
        File[file_group_t::Timeslots].insert("9-9-time", 5);
        return File;
    }());
    QTest::newRow("escaped keys and values") << FileWithNotes(5);
    // Text written by hand, with CRLF line ends, a comment line, a General section, blanks around
    // '=', a list value and a quoted value followed by a comment. The store rewrites such a file
    // in its own way, and the save must match that rewrite exactly.
    QTest::newRow("written by hand")
        << QByteArray("; a comment\r\n[General]\r\nfirst=1\r\n[Limiter]\r\nmodel = ZPR3\r\n"
                      "list=a, b , \"c,d\"\r\n[Other]\r\nkey=\"quoted ; value\"   ; trailing\r\n");
    QTest::newRow("no INI file") << QByteArray("\x01\x02\x00[Limiter\nbinary", 17);
}

void TestSettingsFile::writeAsTheStoreWrites()
{
    QFETCH(QByteArray, old);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    if (!old.isNull())
        QVERIFY(WriteAll(Name, old));
    const settings_file_t File = FullExport();
    // The merge covers every group, so the whole export is compared against the store's output.
    QVERIFY(WriteSettingsFile(Name, File));
    // Byte for byte the toolkit's text; nothing else left in the folder.
    QCOMPARE(ReadAll(Name), StoreText(old, File));
    QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));
}

void TestSettingsFile::commitOnFilesystemRunningOut()
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    const QByteArray Old = FileWithNotes(3);
    QVERIFY(WriteAll(Name, Old));
    QByteArray Text;
    // MergedSettingsText gives the merged text for the old file and the export without saving it.
    // It must equal what QSettings writes.
    QVERIFY(MergedSettingsText(Name, Old, FullExport(), Text));
    QCOMPARE(Text, StoreText(Old, FullExport()));

    // Room for any length short of the whole text: nothing replaced, nothing left behind.
    for (qint64 Room = 0; Room < Text.size(); ++Room)
    {
        {
            // Each save file is destroyed at the end of this scope, discarding its temporary file
            // when not committed, before the folder is checked.
            CFullSaveFile Out(Name, Room);
            // Every room short of the text's size fails. The save file does not notice the short
            // write, so CommitSettingsText must detect it for these calls to fail.
            QVERIFY2(!CommitSettingsText(Out, Text), qPrintable(QString::number(Room)));
        }
        QCOMPARE(ReadAll(Name), Old);
        QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));
    }
    // With room for exactly the text, the commit succeeds.
    CFullSaveFile Out(Name, Text.size());
    QVERIFY(CommitSettingsText(Out, Text));
    QCOMPARE(ReadAll(Name), Text);
}

void TestSettingsFile::writeOnNearlyFullFilesystem()
{
    // A 128 KiB filesystem. Without root it cannot be mounted and the test is skipped.
    CSmallFilesystem Small(128 * 1024);
    if (!Small.IsMounted())
        QSKIP("mounting a small filesystem needs root");
    const qint64 Page = CSmallFilesystem::PageSize();
    const QString Name = Small.FilePath("hall.zpr");
    // Kept keys make the new text span some pages.
    const QByteArray Old = FileWithNotes(150);
    QVERIFY(WriteAll(Name, Old));
    const settings_file_t File = FullExport();
    const QByteArray Expected = StoreText(Old, File);
    // More than two pages, so the loop tries several amounts of room that are too small before one
    // that fits.
    QVERIFY2(Expected.size() > 2 * Page, qPrintable(QString::number(Expected.size())));

    // Every amount of room from none on: short of enough, the old file stays as it was.
    qint64 Free = 0;
    for (;; Free += Page)
    {
        // 24 pages is a bound that stops the loop should the write never succeed.
        QVERIFY(Free < 24 * Page);
        QVERIFY(Small.LeaveFree(Free));
        if (WriteSettingsFile(Name, File))
            break;
        QCOMPARE(ReadAll(Name), Old);
        // The filler that takes up the space is left out. Besides it, only the settings file may
        // remain after a failed save.
        QCOMPARE(FolderFiles(Small.Path(), CSmallFilesystem::FillerName),
                 QStringList({"hall.zpr"}));
    }
    // Saved only once the whole new text fitted.
    QVERIFY2(Free >= Expected.size(), qPrintable(QString::number(Free)));
    QCOMPARE(ReadAll(Name), Expected);
    QCOMPARE(FolderFiles(Small.Path(), CSmallFilesystem::FillerName), QStringList({"hall.zpr"}));
}

void TestSettingsFile::writeWithoutTheTemporaryFolder_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("full") << false;
    QTest::newRow("read-only") << true;
}

void TestSettingsFile::writeWithoutTheTemporaryFolder()
{
    QFETCH(bool, readOnly);
    CSmallFilesystem Small(64 * 1024);
    if (!Small.IsMounted())
        QSKIP("mounting a small filesystem needs root");
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    const QByteArray Old = FileWithNotes(20);
    QVERIFY(WriteAll(Name, Old));
    const settings_file_t File = FullExport();
    const QByteArray Expected = StoreText(Old, File);
    // The small filesystem is either left without free room or, in the second row, also made
    // read-only.
    QVERIFY(Small.LeaveFree(0));
    QVERIFY(Small.SetReadOnly(readOnly));

    const QByteArray TmpDir = qgetenv("TMPDIR");
    // The guard puts TMPDIR back when the test ends, early returns from a failed QVERIFY included.
    const auto Restore = qScopeGuard([&] { qputenv("TMPDIR", TmpDir); });
    qputenv("TMPDIR", QFile::encodeName(Small.Path()));
    // With TMPDIR on a full or read-only filesystem, the save still succeeds. It must therefore
    // not rely on TMPDIR.
    QVERIFY(WriteSettingsFile(Name, File));
    QCOMPARE(ReadAll(Name), Expected);
    QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));
    // Nothing but the filler is left in TMPDIR.
    QCOMPARE(FolderFiles(Small.Path(), CSmallFilesystem::FillerName), QStringList());
}

void TestSettingsFile::writeRefusesWhatOpenRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("device") << "device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("a byte over 1 MiB") << "large";
}

void TestSettingsFile::writeRefusesWhatOpenRefuses()
{
    QFETCH(QString, kind);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    const QByteArray Path = QFile::encodeName(Name);
    // 1048577 bytes, one past the read limit.
    const QByteArray Large = FileOfSize(MiB + 1);
    if (kind == "pipe")
        QVERIFY(mkfifo(Path.constData(), 0644) == 0);
    else if (kind == "device" && mknod(Path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(Name));
    else if (kind == "large")
        QVERIFY(WriteAll(Name, Large));
    // lstat describes the name itself without following it, so inode and type can be compared
    // after the save.
    struct stat Before = {};
    QCOMPARE(lstat(Path.constData(), &Before), 0);

    {
        // Reading the pipe would wait for a writer for good.
        const CHangGuard Guard(30, "saving over a named pipe");
        QVERIFY(!WriteSettingsFile(Name, FullExport()));
    }
    // Still the same thing, and nothing made beside it.
    struct stat After = {};
    QCOMPARE(lstat(Path.constData(), &After), 0);
    // The same inode and mode show that the save neither replaced nor changed what stood there.
    QCOMPARE(After.st_ino, Before.st_ino);
    QCOMPARE(After.st_mode, Before.st_mode);
    if (kind == "large")
        QVERIFY(ReadAll(Name) == Large);
    QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));
}

void TestSettingsFile::writeStaysWithinTheReadLimit_data()
{
    // How far the merged text would pass 1 MiB, the old file always within it.
    QTest::addColumn<qint64>("over");
    QTest::newRow("merged to 1 MiB") << qint64(0);
    QTest::newRow("a byte over") << qint64(1);
    QTest::newRow("some bytes over") << qint64(37);
}

void TestSettingsFile::writeStaysWithinTheReadLimit()
{
    QFETCH(qint64, over);
    const settings_file_t File = FullExport();
    // The export's keys add the same amount to any padding.
    const qint64 Added = StoreText(FileOfSize(4096), File).size() - 4096;
    const QByteArray Old = FileOfSize(MiB + over - Added);
    QVERIFY(Old.size() <= MiB);
    QCOMPARE(StoreText(Old, File).size(), MiB + over);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    QVERIFY(WriteAll(Name, Old));

    // Only a merged text of at most 1 MiB is saved. A larger one is refused, leaving the old file,
    // since ReadSettingsFile would not read it back.
    QCOMPARE(WriteSettingsFile(Name, File), over == 0);
    QCOMPARE(ReadAll(Name), over == 0 ? StoreText(Old, File) : Old);
    QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));
    // Whatever the save left, Open reads it.
    QCOMPARE(ReadSettingsFile(Name)[file_group_t::Limiter].value(KeyModel).toString(),
             QString("ZPR3TS"));
}

void TestSettingsFile::writeFailsAtTheEnd_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("sync") << int(CDiskFault::Sync);
    QTest::newRow("close") << int(CDiskFault::Close);
}

void TestSettingsFile::writeFailsAtTheEnd()
{
    QFETCH(int, fault);
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    const QByteArray Old = FileWithNotes(3);
    QVERIFY(WriteAll(Name, Old));
    const settings_file_t File = FullExport();
    {
        // The fault lasts for this scope, at either sync or close within Dir. Failed() shows that
        // the fault was actually met.
        const CDiskFault Fault(static_cast<CDiskFault::fault_t>(fault), Dir.path());
        QVERIFY(!WriteSettingsFile(Name, File));
        QVERIFY(CDiskFault::Failed() > 0);
    }
    // The failed save leaves the old file and no temporary file beside it.
    QCOMPARE(ReadAll(Name), Old);
    QCOMPARE(FolderFiles(Dir.path()), QStringList({"hall.zpr"}));

    // The disk back to health, the same save goes through.
    QVERIFY(WriteSettingsFile(Name, File));
    QCOMPARE(ReadAll(Name), StoreText(Old, File));
}

void TestSettingsFile::writeKeepsThePermissions()
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("hall.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3\n"));
    // Read and write for owner and group and read for others, which differs from what a fresh file
    // would usually get.
    const QFile::Permissions Shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                      | QFile::WriteGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(Name, Shared));
    QVERIFY(WriteSettingsFile(Name, FullExport()));
    // The user bits mirror the owner's for whoever runs the test, so they are masked off before
    // comparing.
    QCOMPARE(QFile::permissions(Name) & ~(QFile::ReadUser | QFile::WriteUser), Shared);
}

void TestSettingsFile::writeOverUnwritableFile_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("settings file") << QByteArray("[Limiter]\nmodel=ZPR3\n");
    // The store notes the format error first and then hides the write's.
    QTest::newRow("malformed") << QByteArray("[Limiter\nmodel=ZPR3\n");
}

void TestSettingsFile::writeOverUnwritableFile()
{
    QFETCH(QByteArray, old);
    // Root writes through file permissions: a read-only filesystem for root.
    CSmallFilesystem Small(64 * 1024);
    QTemporaryDir Dir;
    // When the small filesystem mounts, the file lies on it and the whole filesystem is made
    // read-only. Otherwise the file's own permissions are made read-only.
    const QString Name = (Small.IsMounted() ? Small.FilePath("old.zpr") : Dir.filePath("old.zpr"));
    QVERIFY(WriteAll(Name, old));
    if (Small.IsMounted())
        QVERIFY(Small.SetReadOnly(true));
    else
        QVERIFY(QFile::setPermissions(Name, QFile::ReadOwner | QFile::ReadUser));
    // Root can still open the file through its permissions when nothing was mounted, so the test
    // is skipped.
    if (QFile(Name).open(QIODevice::ReadWrite))
        QSKIP("no way to make a file unwritable here");

    settings_file_t File;
    File[file_group_t::Limiter].insert(KeyModel, QString("ZPR2"));
    // The save fails, and the file keeps its old bytes.
    QVERIFY(!WriteSettingsFile(Name, File));
    QCOMPARE(ReadAll(Name), old);
}

// Runs the tests with a non-GUI application object. The moc file is included because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
