/*
 * Turns the limiter's event ids and data words into what the window does and shows. EventAction
 * classifies an id by the measurement span and then by the Events table; the window's slot then
 * calls the text and lookup helpers here for the chosen action. DebugLogStart and DebugLogEnd
 * share a line buffer that the caller keeps, so a marked start must come before its end.
 */
#include "app/limiterevents.h"

#include "ui_mainwindow.h"

#include <QLocale>

namespace
{
// These are the debug-measurement ids, and every id in this span has a row in Measurements.
constexpr uint8_t FirstMeasurement = 0xE0;
constexpr uint8_t LastMeasurement = 0xEB;
constexpr uint8_t LastFirmwareWithOldLevels = 49;
constexpr int DaysPerWeek = 7;
constexpr int BypassCount = 10;
constexpr uint16_t LogMarkerStep = 1111;

// Ids are unique, so the first match is the only one. 0x3A and 0x3C both map to Threshold, and
// 0x3B and 0x3D both map to Output.
struct event_row_t
{
    uint8_t id;
    event_action_t action;
};

// clang-format off
const event_row_t Events[] = {
    {0x01, event_action_t::KeepAlive},
    {0x10, event_action_t::CurrentBypass},
    {0x11, event_action_t::CurrentTimeslot},
    {0x30, event_action_t::StatusLamps},
    {0x31, event_action_t::TimeslotLamps},
    {0x32, event_action_t::ClockWord},
    {0x33, event_action_t::ClockColon},
    {0x37, event_action_t::LeftLevel},
    {0x38, event_action_t::RightLevel},
    {0x39, event_action_t::Reduction},
    {0x3A, event_action_t::Threshold},   // older firmware only
    {0x3B, event_action_t::Output},      // older firmware only
    {0x3C, event_action_t::Threshold},
    {0x3D, event_action_t::Output},
    {0x41, event_action_t::InvertedLines},
    {0x42, event_action_t::MicrophoneDetect},
    {0x44, event_action_t::ClockListLine},
    {0x45, event_action_t::ClockListLine},
    {0x46, event_action_t::ClockListLine},
    {0x47, event_action_t::ClockListLine},
    {0x50, event_action_t::Level},
    {0x51, event_action_t::FastLevel},
    {0x52, event_action_t::AlarmLevel},
};

// plotCurve indexes the window's sample array: -1 feeds no curve, and each of curves 0 to 7 comes
// from one id.
const debug_measurement_t Measurements[] = {
    {0xE0, &Ui_MainWindow::label_TIMESLOT_REDUCTION_DB,  -1},
    {0xE1, &Ui_MainWindow::label_THRESHOLD_DB,            0},
    {0xE2, &Ui_MainWindow::label_OUTPUTLEVEL_DB,         -1},
    {0xE3, &Ui_MainWindow::label_EXTERNALATTENUATION_DB, -1},
    {0xE4, &Ui_MainWindow::label_LEFT_PEAK,               1},
    {0xE5, &Ui_MainWindow::label_RIGHT_PEAK,              2},
    {0xE6, &Ui_MainWindow::label_AVERAGE_PEAK_DB,         4},
    {0xE7, &Ui_MainWindow::label_FAST_PEAK_DB,            3},
    {0xE8, &Ui_MainWindow::label_OVERSHOOT_DB,           -1},
    {0xE9, &Ui_MainWindow::label_REDUCTION_DB,            5},
    {0xEA, &Ui_MainWindow::label_TOTALREDUCTION_DB,       6},
    {0xEB, &Ui_MainWindow::label_MIC_AVERAGE_PEAK,        7},
};
// clang-format on
} // namespace

event_action_t EventAction(uint8_t Id, bool Paused, uint8_t FirmwareVersion)
{
    // Measurements are decided before the table is searched, since it has no rows for them. While
    // paused, every id from 0xE0 up is dropped; ids above 0xEB are always dropped.
    if (Id >= FirstMeasurement)
        return Paused || Id > LastMeasurement ? event_action_t::Drop
                                              : event_action_t::DebugMeasurement;
    // 0x3A and 0x3B reach the table only for firmware 49 and below.
    if ((Id == 0x3A || Id == 0x3B) && FirmwareVersion > LastFirmwareWithOldLevels)
        return event_action_t::Drop;
    for (const event_row_t& Row : Events)
        if (Row.id == Id)
            return Row.action;
    return event_action_t::Drop;
}

const debug_measurement_t* FindDebugMeasurement(uint8_t Id)
{
    for (const debug_measurement_t& Row : Measurements)
        if (Row.id == Id)
            return &Row;
    return nullptr;
}

int ClockMinutes(uint16_t ClockWord)
{
    // 1230 gives 12 * 60 + 30 = 750; ClockWordBeforeFirst (8888) gives 5368, past the day's 1440.
    return (ClockWord / 100) * 60 + ClockWord % 100;
}

QString CurrentTimeslotText(int Day, int Slot)
{
    // Only the upper bound is checked. Qt numbers days from 1 for Monday, hence Day + 1.
    if (Day >= DaysPerWeek)
        return "Unknown";
    return QString("%1, slot %2")
        .arg(QLocale::system().standaloneDayName(Day + 1, QLocale::LongFormat))
        .arg(Slot + 1);
}

QString CurrentBypassText(int Index)
{
    if (Index < 0 || Index >= BypassCount)
        return "None";
    return QString::number(Index + 1);
}

QString ClockListLine(uint8_t Id, uint16_t Data)
{
    // Data 0x0A03 prints as "data:2563 (0x0A03) 3-10", with the low byte first.
    const int Low = Data & 0xFF;
    const int High = Data >> 8;
    switch (Id)
    {
        case 0x44:
            return QString::asprintf("EV_CLK_DST_PERIOD_START\tdata:%d (0x%04X) %d-%d", Data, Data,
                                     Low, High);
        case 0x45:
            return QString::asprintf("EV_CLK_DST_PERIOD_END\tdata:%d (0x%04X) %d-%d", Data, Data,
                                     Low, High);
        case 0x46: return QString::asprintf("EV_CLK_SUMMERTIME\tdata:%d (0x%04X)", Data, Data);
        case 0x47:
            return QString::asprintf("EV_CLK_DST_PERIOD_TRANSITION\tdata:%d (0x%04X)", Data, Data);
        // Other ids give a null string; the dispatch only sends 0x44 to 0x47 here.
        default: return QString();
    }
}

bool InvertedLinesShown(int16_t Data, bool& Shown)
{
    // Negative values pass this test too, and bit 0 decides them: -1 shows the warning and -2
    // hides it.
    if (Data >= 2)
        return false;
    Shown = (Data & 0x01) != 0;
    return true;
}

QString InvertedLinesText(int16_t Data)
{
    // The cast shows negatives as 16-bit words, so -1 prints as 65535 (0xFFFF).
    const uint16_t Word = static_cast<uint16_t>(Data);
    QString Text = QString::asprintf("EV_AI_INVERTED_LINES_DETECTOR\tdata:%d (0x%04X)", Word, Word);
    if (Data == 1234)
        Text += " (enough signal, test will begin shortly...)";
    else if (Data == 4321)
        Text += " (not enough signal to test!)";
    else if (Data < 0)
        Text += " (change detected!!)";
    return Text;
}

void DebugLogStart(QString& Line, uint16_t Data)
{
    Line.clear();
    // Each start clears any pending line, so only the latest start counts: 3333 sets "3", 0 sets
    // "0", and 500 sets nothing.
    if (Data % LogMarkerStep == 0)
        Line = QString::number(Data / LogMarkerStep);
}

QString DebugLogEnd(QString& Line, uint16_t Data)
{
    // With "3" pending, 500 returns "3 500" and clears the line, so a second end returns a null
    // string.
    if (Line.isEmpty())
        return QString();
    const QString Finished = Line + " " + QString::number(Data);
    Line.clear();
    return Finished;
}
