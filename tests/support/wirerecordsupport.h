#pragma once

// Wire records built in one line, fields in wire order.

#include "protocol/wirerecords.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

bypass_point_t BypassPoint(int Minute, int Hour, int Day, int Month, int Year);

// A day's three timeslots on the wire (minute, hour, level each) that no other day has.
std::array<uint8_t, 9> DistinctDaySlots(int Day);

// Bytes as hex pairs apart, for comparisons that show what differs.
QByteArray Hex(const std::vector<uint8_t>& Bytes);
