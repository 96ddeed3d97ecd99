#pragma once

// Wire records built in one line, fields in wire order.

#include "protocol/wirerecords.h"

bypass_point_t BypassPoint(int Minute, int Hour, int Day, int Month, int Year);
