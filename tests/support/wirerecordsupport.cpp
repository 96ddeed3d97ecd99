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
