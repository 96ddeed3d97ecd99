#pragma once

#include <QString>

#include <cstdint>

class QLabel;
class Ui_MainWindow;

// What the window does with each event the limiter sends, as data the slot dispatches on.
enum class event_action_t
{
    Drop,
    KeepAlive,
    CurrentBypass,
    CurrentTimeslot,
    StatusLamps,
    TimeslotLamps,
    ClockWord,
    ClockColon,
    LeftLevel,
    RightLevel,
    Reduction,
    Threshold,
    Output,
    InvertedLines,
    MicrophoneDetect,
    ClockListLine,
    Level,
    FastLevel,
    AlarmLevel,
    DebugMeasurement,
};

// The dispatch rule: measurements wait while paused, ids above 0xEB and ids without a row are
// dropped, and 0x3A/0x3B count only for firmware up to 4.9.
event_action_t EventAction(uint8_t Id, bool Paused, uint8_t FirmwareVersion);

// One debug measurement (0xE0 to 0xEB): the DEBUG page label that shows it and the plot curve
// it feeds (-1: none).
struct debug_measurement_t
{
    uint8_t id;
    QLabel* Ui_MainWindow::*pLabel;
    int plotCurve;
};
const debug_measurement_t* FindDebugMeasurement(uint8_t Id);
constexpr uint8_t EventAdvancePlot = 0xEA;
constexpr uint8_t EventLogLineStart = 0xE4;
constexpr uint8_t EventLogLineEnd = 0xE5;

// The clock word is hours * 100 + minutes; the editor wants minutes since midnight.
int ClockMinutes(uint16_t ClockWord);
constexpr uint16_t ClockWordBeforeFirst = 8888;

// "Wednesday, slot 2" (day 0 = Monday, the system locale's name); "Unknown" from day 7 up.
QString CurrentTimeslotText(int Day, int Slot);
// "4" for bypass index 3; "None" outside 0 to 9.
QString CurrentBypassText(int Index);

// The DEBUG2 list line of the clock events 0x44 to 0x47.
QString ClockListLine(uint8_t Id, uint16_t Data);

// The inverted-lines detector: below 2, bit 0 says whether lines are inverted; other values
// (1234, 4321, negative changes) leave the warning as it is. False: leave it.
bool InvertedLinesShown(int16_t Data, bool& Shown);
QString InvertedLinesText(int16_t Data);

// The DEBUG text log: a left-peak word that is a multiple of 1111 marks the next right-peak
// word, which finishes the line "k d". Returns the finished line, or a null string.
void DebugLogStart(QString& Line, uint16_t Data);
QString DebugLogEnd(QString& Line, uint16_t Data);
