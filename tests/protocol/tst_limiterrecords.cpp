/*
 * Tests how limiter wire records are read from and written into application reports. It covers
 * three areas: the byte layout of the record structs, the system information block with its
 * version and serial number formatting, and setting descriptors built from reply payloads. Helpers
 * build 65-byte replies whose cnt is set apart from the payload, so a test can claim more or fewer
 * payload bytes than were written. A CLimiterSettingList holds one descriptor per setting.
 * Encoding a value into a request and decoding one from a reply both depend on that setting's type
 * and on the index lying inside the list.
 */
#include "protocol/limitersettinglist.h"
#include "protocol/systeminfo.h"
#include "protocol/wirerecords.h"

#include <QtTest>

#include <cstddef>

namespace
{

// Cnt is written independently of Payload, so callers can make it shorter or longer than the bytes
// actually copied.
CAppReplyReport Reply(uint8_t Cnt, const QByteArray& Payload)
{
    CAppReplyReport Report;
    Report.Resize(65);
    Report.SetCmd(0x04);
    Report.SetRc(1);
    Report.SetCnt(Cnt);
    Report.SetBytes(0, Payload.constData(), static_cast<uint8_t>(Payload.size()));
    return Report;
}

// A descriptor payload: value, type, two bytes, minimum, maximum, one byte, then the name.
QByteArray Descriptor(int16_t Value, uint8_t Type, int16_t Minimum, int16_t Maximum,
                      const QByteArray& Name)
{
    // The fixed part is 10 bytes, so cnt 10 means no name and each name byte adds one; 16-bit
    // values go low byte first.
    QByteArray Bytes;
    Bytes.append(char(Value & 0xFF)).append(char((Value >> 8) & 0xFF));
    // 0x33, 0x44 and 0x99 are distinct so the tests can see each reserved byte land in its own
    // field.
    Bytes.append(char(Type)).append(char(0x33)).append(char(0x44));
    Bytes.append(char(Minimum & 0xFF)).append(char((Minimum >> 8) & 0xFF));
    Bytes.append(char(Maximum & 0xFF)).append(char((Maximum >> 8) & 0xFF));
    Bytes.append(char(0x99));
    return Bytes + Name;
}

CLimiterSettingList ListOfTypes(const QList<uint8_t>& Types)
{
    CLimiterSettingList List;
    for (uint8_t Type : Types)
    {
        // Only the type differs between entries; value, limits and name are zero or empty.
        const QByteArray Payload = Descriptor(0, Type, 0, 0, QByteArray());
        // cnt 10 covers the fixed part exactly, so each appended setting is valid.
        List.Append(CLimiterSetting(Reply(10, Payload)));
    }
    return List;
}

CAppSendReport Request()
{
    CAppSendReport Report;
    Report.Resize(65);
    Report.SetCmd(0x06);
    return Report;
}

} // namespace

class TestLimiterRecords : public QObject
{
    Q_OBJECT

private slots:
    void wireLayout()
    {
        // offsetof pins each field's byte position inside its record, so any padding would show up
        // here as a shifted offset.
        QCOMPARE(offsetof(clock_time_t, weekday), size_t(5));
        QCOMPARE(offsetof(calendar_info_t, activeBypass), size_t(6));
        QCOMPARE(offsetof(timeslot_entry_t, level), size_t(2));
        QCOMPARE(offsetof(bypass_point_t, year), size_t(4));
        QCOMPARE(offsetof(bypass_date_t, year), size_t(2));
        QCOMPARE(offsetof(user_data_t, installer), size_t(6));
        QCOMPARE(offsetof(ev_event_t, data), size_t(1));
    }

    void systemInfoFields()
    {
        // Bytes beyond index 8 stay zero.
        const uint8_t Bytes[16] = {0x00, 0x2C, 0x0A, 0x06, 0x2A, 0x00, 0x03, 0x0F, 0x03};
        CSystemInfo Info;
        Info.SetBytes(Bytes);
        QVERIFY(Info.IsValid());
        // Versions are one byte each: 0x2C is 44 and 0x0A is 10, which ToString prints as tens and
        // units, 4.4 and 1.0.
        QCOMPARE(Info.GetFirmwareVersion(), uint8_t(44));
        QCOMPARE(Info.GetHardwareVersion(), uint8_t(10));
        QCOMPARE(Info.features, uint8_t(0x06));
        QCOMPARE(Info.modelCode, uint8_t(3));
        // Bytes 4 and 5 give 42 low byte first, and the year byte 0x0F prints as 2019.
        QCOMPARE(Info.GetSerialNumberString(), QString("2019-03-00042"));
        QCOMPARE(
            Info.ToString(),
            QString("siv:\t0\t\tsw:\t4.4\nhw:\t1.0\t\tfeat.:\tstandard\nserial:\t20190300042"));
        uint8_t Back[16] = {};
        // GetBytes returns all 16 bytes unchanged, the unused ones included.
        Info.GetBytes(Back);
        QVERIFY(std::equal(Bytes, Bytes + 16, Back));
    }

    void systemInfoUnknownLayout()
    {
        // Only byte 0 differs from the valid case: 1 instead of 0.
        const uint8_t Bytes[16] = {0x01, 0x2C, 0x0A, 0x06, 0x2A, 0x00, 0x03, 0x0F, 0x03};
        CSystemInfo Info;
        // Before SetBytes the year already formats as 2004.
        QCOMPARE(Info.GetSerialNumberString(), QString("2004-00-00000"));
        Info.SetBytes(Bytes);
        // With first byte 1 the layout is unknown, so the getters return 0 and the serial prints
        // all zeros, year included.
        QVERIFY(!Info.IsValid());
        QCOMPARE(Info.GetFirmwareVersion(), uint8_t(0));
        QCOMPARE(Info.GetHardwareVersion(), uint8_t(0));
        QCOMPARE(Info.GetSerialNumberString(), QString("0000-00-00000"));
        // ToString still prints the raw version byte, so it shows sw 4.4 although the getter
        // returned 0.
        QVERIFY(Info.ToString().startsWith("siv:\t1\t\tsw:\t4.4\n"));
    }

    void descriptorName_data()
    {
        QTest::addColumn<int>("cnt");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        // cnt 14 is the 10-byte fixed part plus the 4 name bytes.
        QTest::newRow("no terminator") << 14 << QByteArray("Gain") << QString("Gain");
        // Name bytes that end in NUL are cut at the NUL.
        QTest::newRow("terminated early") << 14 << QByteArray("Ab\0\0", 4) << QString("Ab");
        QTest::newRow("inner NUL kept when unterminated")
            << 14 << QByteArray("A\0bc", 4) << QString::fromLatin1("A\0bc", 4);
        QTest::newRow("no name") << 10 << QByteArray() << QString();
        // 0xE9 is decoded as Latin-1, and cnt 12 covers the two name bytes.
        QTest::newRow("Latin-1") << 12 << QByteArray("\xE9t") << QString::fromLatin1("\xE9t");
    }
    void descriptorName()
    {
        QFETCH(int, cnt);
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        // -90, -600 and 300 are negative or wider than a byte, which checks the signed
        // little-endian decoding.
        const CLimiterSetting Setting(Reply(uint8_t(cnt), Descriptor(-90, 5, -600, 300, name)));
        QVERIFY(Setting.valid);
        QCOMPARE(Setting.name, expected);
        QCOMPARE(Setting.value, int16_t(-90));
        QCOMPARE(Setting.type, uint8_t(5));
        QCOMPARE(Setting.reserved3, uint8_t(0x33));
        QCOMPARE(Setting.reserved4, uint8_t(0x44));
        QCOMPARE(Setting.minimum, int16_t(-600));
        QCOMPARE(Setting.maximum, int16_t(300));
        QCOMPARE(Setting.reserved9, uint8_t(0x99));
    }

    void descriptorInvalid_data()
    {
        QTest::addColumn<int>("cnt");
        // cnt 9 is one byte short of the fixed part; 62 exceeds the 61-byte payload capacity.
        QTest::newRow("cnt 9") << 9;
        QTest::newRow("cnt 0") << 0;
        QTest::newRow("above capacity") << 62;
    }
    void descriptorInvalid()
    {
        QFETCH(int, cnt);
        const CLimiterSetting Setting(Reply(uint8_t(cnt), Descriptor(300, 5, -600, 300, "Name")));
        QVERIFY(!Setting.valid);
        // An invalid descriptor keeps the defaults (value 2, type 8, minimum 0, empty name)
        // instead of the payload's 300 and 5.
        QCOMPARE(Setting.value, int16_t(2));
        QCOMPARE(Setting.type, uint8_t(8));
        QCOMPARE(Setting.minimum, int16_t(0));
        QVERIFY(Setting.name.isEmpty());
    }

    void allValid()
    {
        CLimiterSettingList List;
        // An empty list counts as all valid.
        QVERIFY(List.AllValid());
        List.Append(CLimiterSetting(Reply(10, Descriptor(0, 1, 0, 0, QByteArray()))));
        QVERIFY(List.AllValid());
        List.Append(CLimiterSetting(Reply(9, Descriptor(0, 1, 0, 0, QByteArray()))));
        QVERIFY(!List.AllValid());
        // The invalid setting is still appended, so the count is 2.
        QCOMPARE(List.Count(), 2);
    }

    void encode_data()
    {
        QTest::addColumn<uint8_t>("type");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("cnt");
        QTest::addColumn<int>("byte0");
        QTest::addColumn<int>("byte1");
        QTest::addColumn<int>("stored");
        // Types 5 and 3 take two bytes and types 1 and 7 take one, as the expected cnt shows.
        QTest::newRow("word type") << uint8_t(5) << false << 0x06E8 << 2 << 0xE8 << 0x06 << 0x06E8;
        QTest::newRow("word type masked keeps word")
            << uint8_t(3) << true << -90 << 2 << 0xA6 << 0xFF << -90;
        // Masked, a byte type keeps only the low byte: 300 is 0x012C, so 0x2C = 44 is sent and
        // stored and byte 1 stays 0.
        QTest::newRow("byte type masked") << uint8_t(1) << true << 300 << 1 << 0x2C << 0x00 << 44;
        QTest::newRow("byte type unmasked")
            << uint8_t(1) << false << 300 << 1 << 0x2C << 0x01 << 300;
        // -1 masked to a byte is 0xFF, stored as 255.
        QTest::newRow("type 7 is a byte") << uint8_t(7) << true << -1 << 1 << 0xFF << 0x00 << 255;
    }
    void encode()
    {
        QFETCH(uint8_t, type);
        QFETCH(bool, masked);
        QFETCH(int, value);
        QFETCH(int, cnt);
        QFETCH(int, byte0);
        QFETCH(int, byte1);
        QFETCH(int, stored);
        // The setting under test sits at index 2, after two byte-type entries.
        CLimiterSettingList List = ListOfTypes({1, 1, type});
        CAppSendReport Report = Request();
        const bool Done = masked ? List.EncodeSettingValueMasked(Report, 2, int16_t(value))
                                 : List.EncodeSettingValue(Report, 2, int16_t(value));
        QVERIFY(Done);
        // rc reads 2, the same number as the index that was encoded.
        QCOMPARE(Report.GetRc(), uint8_t(2));
        QCOMPARE(int(Report.GetCnt()), cnt);
        QCOMPARE(int(Report.GetU8(0)), byte0);
        QCOMPARE(int(Report.GetU8(1)), byte1);
        // Encoding also writes the value back into the list entry.
        QCOMPARE(int(List.At(2).value), stored);
    }

    void encodeBeyondList()
    {
        CLimiterSettingList List = ListOfTypes({1, 5});
        CAppSendReport Report = Request();
        const CAppSendReport Before = Report;
        // Index 2 is one past a two-entry list, and both encoders refuse it.
        QVERIFY(!List.EncodeSettingValue(Report, 2, 7));
        QVERIFY(!List.EncodeSettingValueMasked(Report, 2, 7));
        // A refused encode leaves every byte of the request as it was.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(Report.GetBuffer()), 65),
                 QByteArray(reinterpret_cast<const char*>(Before.GetBuffer()), 65));
    }

    void decode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("cnt");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("out");
        // 0x38 0xFF is -200 low byte first; index 1 is the word-type entry.
        QTest::newRow("two bytes") << 1 << 2 << true << -200;
        // Bytes beyond the two needed are ignored.
        QTest::newRow("more bytes") << 1 << 5 << true << -200;
        // On failure the output becomes 2 instead of keeping 1234, and the list entry keeps its 0.
        QTest::newRow("one byte") << 1 << 1 << false << 2;
        // cnt 62 is above the 61-byte capacity, so the decode fails although both value bytes are
        // present.
        QTest::newRow("above capacity") << 1 << 62 << false << 2;
        QTest::newRow("index beyond") << 2 << 2 << false << 2;
    }
    void decode()
    {
        QFETCH(int, index);
        QFETCH(int, cnt);
        QFETCH(bool, ok);
        QFETCH(int, out);
        CLimiterSettingList List = ListOfTypes({1, 5});
        int16_t Out = 1234;
        QCOMPARE(List.DecodeSettingValue(Reply(uint8_t(cnt), QByteArray("\x38\xFF")),
                                         uint8_t(index), &Out),
                 ok);
        QCOMPARE(int(Out), out);
        // Only a successful decode stores the value in the list entry.
        QCOMPARE(int(List.At(1).value), ok ? -200 : 0);
    }
};

// QTEST_GUILESS_MAIN creates a core application without a GUI before running the slots.
QTEST_GUILESS_MAIN(TestLimiterRecords)
#include "tst_limiterrecords.moc"
