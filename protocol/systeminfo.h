#pragma once

#include <QString>
#include <cstdint>

// The 16 bytes the limiter returns about itself (command 0x00), kept as they came.
class CSystemInfo
{
public:
    static constexpr int Size = 16;
    // Feature bits.
    static constexpr uint8_t FeatureLimiterControl = 0x02; // settings 7 to 9 apply
    static constexpr uint8_t FeaturePeakLimiter = 0x04;

    CSystemInfo() = default;
    CSystemInfo(const CSystemInfo&) = default;
    CSystemInfo& operator=(const CSystemInfo&) = default;
    virtual ~CSystemInfo();

    // Takes the record from 16 reply payload bytes, and gives it back in the same form.
    void SetBytes(const uint8_t* pBytes);
    void GetBytes(uint8_t* pBytes) const;

    // Layout version 0 is the only one understood.
    bool IsValid() const;
    // Versions in tenths (44 is 4.4); 0 for a layout not understood.
    uint8_t GetFirmwareVersion() const;
    uint8_t GetHardwareVersion() const;
    // "yyyy-pp-nnnnn"; "0000-00-00000" for a layout not understood.
    QString GetSerialNumberString() const;
    QString ToString() const;

    // The raw fields, in wire order; the window reads sw, the feature bits and the model code
    // without testing siv.
    uint8_t siv = 0;
    uint8_t sw = 0;
    uint8_t hw = 0;
    uint8_t features = 0;
    uint16_t serialNumber = 0;
    uint8_t serialPeriod = 0;
    uint8_t serialYear = 0; // year minus 2004
    uint8_t modelCode = 0;
    uint8_t reserved[7] = {};
};
