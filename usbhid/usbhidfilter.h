#pragma once

#include <QString>

#include <cstdint>

// What an enumeration accepts. Zero IDs and empty texts accept any; an interface never matches
// a filter whose selector is 0 or more.
struct CUsbHidFilter
{
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    QString Product;
    QString SecondName;
    int8_t Selector = -1;
};
