#pragma once

#include "protocol/appreplyreport.h"

#include <QString>
#include <cstdint>

// One self-describing limiter setting as the limiter returns it for command 0x04.
class CLimiterSetting
{
public:
    // The defaults of a descriptor that could not be read.
    static constexpr int16_t InvalidValue = 2;
    static constexpr uint8_t InvalidType = 8;
    // Payload length of a descriptor without its name.
    static constexpr int HeaderSize = 10;

    // An invalid descriptor.
    CLimiterSetting() = default;
    explicit CLimiterSetting(const CAppReplyReport& Reply);

    // Types 3 to 6 carry a 16-bit value; every other type an 8-bit one.
    static bool IsWordType(uint8_t Type);
    bool IsWord() const { return IsWordType(type); }

    int16_t value = InvalidValue;
    uint8_t type = InvalidType;
    uint8_t reserved3 = 0;
    uint8_t reserved4 = 0;
    int16_t minimum = 0;
    int16_t maximum = 0;
    uint8_t reserved9 = 0;
    QString name;
    bool valid = false;
};
