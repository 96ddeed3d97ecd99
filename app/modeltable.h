#pragma once

#include <QString>

#include <cstdint>

// What the window knows about each model code the limiter reports, as data: the window sets
// itself up from the row instead of testing codes.
struct model_facts_t
{
    uint8_t code;
    const char* pName; // also the model written to settings files
    const char* pCaption; // front-panel caption
    const char* pPeakLimiterCaption; // caption with the peak-limiter feature; null: pCaption
    bool timeslots; // timeslot and bypass pages, user data, the unlock button
    bool zpr3Settings; // the ZPR3 settings page and settings-file group
    bool microphone; // the microphone switch
    bool lockScale; // output levels on the 60 to 120 dB scale, offset by 120 on the wire
};

// The row of a model code; null for a code the window does not know (above 4).
const model_facts_t* FindModel(uint8_t Code);

QString ModelCaption(const model_facts_t& Model, uint8_t Features);

// The unlock button is offered only for models whose schedule can be edited.
bool UnlockAvailable(uint8_t Code);

// "Firmware: v4.5" for the firmware byte 45.
QString FirmwareText(uint8_t Sw);

// Newer firmware reports the reduction, older does not.
bool ReductionVisible(uint8_t Sw);

// Firmware 4.0 needs a critical update: the window shows its warning page instead.
bool NeedsFirmwareWarning(uint8_t Sw);
