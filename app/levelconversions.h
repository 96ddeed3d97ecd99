#pragma once

#include <QString>

#include <cstdint>

// How the window's dB values travel: signed tenths of a dB, 16 bits; the lock model's output
// levels 120 dB lower than shown.

constexpr double LockOutputOffsetDb = 120.0;

// round(x * 10), halves away from zero, narrowed to 16 bits (-9.25 gives -93).
int16_t Tenths(double Db);

// The output level as it travels: for the lock model tenths(x - 120).
int16_t OutputTenths(double Db, bool LockScale);

// The peak limiter's levels travel in one byte: the low 8 bits of the tenths (25.6 gives 0).
uint8_t PeakLimiterByte(double Db);

// What a display dial shows for a value: x * 10 cut toward zero, no offset.
int DialValue(double Db);

// "-9.5dB".
QString DecibelText(double Db);

// The front-panel switch word: bit 0 panel disabled, bit 1 microphone, bit 2 bypass.
uint16_t FrontPanelSwitchWord(bool PanelDisabled, bool Microphone, bool Bypass);

// Index 5 and 6 descriptors: minimum in the low byte, maximum in the high byte, both signed.
struct db_range_t
{
    int minimum;
    int maximum;
};
db_range_t RangeFromValue(int16_t Value, int Offset);
int16_t RangeToValue(db_range_t Range, int Offset);

// A range pair's maximum stays at least this far above its minimum.
constexpr int RangeGapDb = 3;

// The limits of a range pair's two boxes before the range step narrows them: those of the
// minimum's box, then those of the maximum's box.
struct range_pair_limits_t
{
    db_range_t minimumBox;
    db_range_t maximumBox;
};
range_pair_limits_t ThresholdRangeLimits();
// The output pair's limits of the limiter preset, or of the lock preset (60 to 120 dB).
range_pair_limits_t OutputRangeLimits(bool LockPreset);
