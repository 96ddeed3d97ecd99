/*
 * Converts the window's dB values to and from the words the limiter exchanges, and gives the range
 * presets' limits.
 */
#include "app/levelconversions.h"

#include <cmath>

int16_t Tenths(double Db)
{
    // std::lround rounds halves away from zero; the narrowing keeps the low 16 bits.
    return static_cast<int16_t>(static_cast<uint16_t>(std::lround(Db * 10.0)));
}

int16_t OutputTenths(double Db, bool LockScale)
{
    return Tenths(LockScale ? Db - LockOutputOffsetDb : Db);
}

uint8_t PeakLimiterByte(double Db)
{
    return static_cast<uint8_t>(Tenths(Db) & 0xFF);
}

int DialValue(double Db)
{
    // This truncates where Tenths rounds: -9.25 gives -92 here and -93 there.
    return static_cast<int>(Db * 10.0);
}

QString DecibelText(double Db)
{
    return QString::asprintf("%.1fdB", Db);
}

uint16_t FrontPanelSwitchWord(bool PanelDisabled, bool Microphone, bool Bypass)
{
    return static_cast<uint16_t>((PanelDisabled ? 0x01 : 0) | (Microphone ? 0x02 : 0)
                                 | (Bypass ? 0x04 : 0));
}

db_range_t RangeFromValue(int16_t Value, int Offset)
{
    // Each byte is read as signed and then offset: 0x03E8 with offset 0 gives {-24, 3}.
    const auto Low = static_cast<int8_t>(Value & 0xFF);
    const auto High = static_cast<int8_t>((Value >> 8) & 0xFF);
    return {Low + Offset, High + Offset};
}

int16_t RangeToValue(db_range_t Range, int Offset)
{
    // The offset comes off before packing, so each end must fit -128 to 127 after it.
    const int Low = (Range.minimum - Offset) & 0xFF;
    const int High = (Range.maximum - Offset) & 0xFF;
    return static_cast<int16_t>(static_cast<uint16_t>((High << 8) | Low));
}

range_pair_limits_t ThresholdRangeLimits()
{
    return {{-24, 3}, {-21, 6}};
}

range_pair_limits_t OutputRangeLimits(bool LockPreset)
{
    // The lock preset is the limiter preset raised by LockOutputOffsetDb, and each maximum box
    // starts RangeGapDb above its minimum box.
    if (LockPreset)
        return {{60, 117}, {63, 120}};
    return {{-60, -3}, {-57, 0}};
}
