#pragma once

// Limiter time stamps in hours that daylight saving skips or repeats in the local zone: the
// zones, and the local zone (TZ) set for the length of one test.

#include <QtTest>

#include <array>
#include <cstdint>
#include <ctime>

namespace zonetest
{

// Columns zone, date and time: each row a wall-clock time that is special in its zone.
inline void AddZoneRows()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("spring gap") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31)
                                << QTime(2, 30);
    QTest::newRow("midnight gap") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4)
                                  << QTime(0, 30);
    QTest::newRow("fall-back hour")
        << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << QTime(2, 30);
}

// A limiter time stamp on the wire: minute, hour, day, month, year - 2000, weekday.
inline std::array<uint8_t, 6> Fields(const QDate& Date, const QTime& Time)
{
    return {uint8_t(Time.minute()), uint8_t(Time.hour()),        uint8_t(Date.day()),
            uint8_t(Date.month()),  uint8_t(Date.year() - 2000), uint8_t(Date.dayOfWeek() - 1)};
}

// The process's local zone, for as long as this object lives.
class CLocalZone
{
public:
    explicit CLocalZone(const QByteArray& Zone)
        : m_HadOld(qEnvironmentVariableIsSet("TZ")),
          m_Old(qgetenv("TZ"))
    {
        qputenv("TZ", Zone);
        tzset();
    }
    ~CLocalZone()
    {
        if (m_HadOld)
            qputenv("TZ", m_Old);
        else
            qunsetenv("TZ");
        tzset();
    }
    CLocalZone(const CLocalZone&) = delete;
    CLocalZone& operator=(const CLocalZone&) = delete;

    // The local zone's clocks change on Date.
    static bool ChangesOn(const QDate& Date)
    {
        return QDateTime(Date.addDays(-1), QTime(12, 0)).offsetFromUtc()
               != QDateTime(Date.addDays(1), QTime(12, 0)).offsetFromUtc();
    }

private:
    bool m_HadOld;
    QByteArray m_Old;
};

// The current row of AddZoneRows, its zone the local one for as long as this object lives.
struct CZoneRow
{
    template <class T>
    static T Fetch(const char* pName)
    {
        return *static_cast<T*>(QTest::qData(pName, qMetaTypeId<T>()));
    }
    const QDate Date = Fetch<QDate>("date");
    const QTime Time = Fetch<QTime>("time");
    const CLocalZone Local{Fetch<QByteArray>("zone")};
    // Without the zone data TZ falls back to UTC, and the row would test nothing.
    bool ZoneChanges() const { return CLocalZone::ChangesOn(Date); }
    std::array<uint8_t, 6> Fields() const { return zonetest::Fields(Date, Time); }
};

} // namespace zonetest
