/*
 * Builds test wire records and byte strings. Each int is narrowed to uint8_t as given, so values
 * above 255 wrap. Hex prints the bytes as hex pairs separated by spaces.
 */
#include "tests/support/wirerecordsupport.h"

bypass_point_t BypassPoint(int Minute, int Hour, int Day, int Month, int Year)
{
    bypass_point_t Point;
    Point.minute = static_cast<uint8_t>(Minute);
    Point.hour = static_cast<uint8_t>(Hour);
    Point.day = static_cast<uint8_t>(Day);
    Point.month = static_cast<uint8_t>(Month);
    Point.year = static_cast<uint8_t>(Year);
    return Point;
}

std::array<uint8_t, 9> DistinctDaySlots(int Day)
{
    const auto d = static_cast<uint8_t>(Day);
    // Day 2 gives the slots (0,0,2), (12,8,3) and (0,18,31).
    return {0, 0, d, static_cast<uint8_t>(10 + d), 8, 3, 0, static_cast<uint8_t>(16 + d), 31};
}

QByteArray Hex(const std::vector<uint8_t>& Bytes)
{
    return QByteArray(reinterpret_cast<const char*>(Bytes.data()), int(Bytes.size())).toHex(' ');
}
