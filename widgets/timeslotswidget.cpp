/*
 * Paints and edits a week of three timeslots per day, each with a start time and a reduction level
 * from 0 to 31, where 31 means mute. paintEvent derives the layout from the widget's size, and
 * DrawDays records each row's origin, base line and width in the row itself; the mouse handlers
 * hit-test against those stored values, so a row can only be hit after it has been painted. Every
 * mouse event goes to HandleMouse, which for each day tries the start markers (time drag), then
 * the day name, then the level bars (level drag, or a dialog on double-click). A minute timer
 * moves the red now-marker from the local clock unless SetActiveTimeslot has handed the time over
 * to the limiter.
 */
#include "widgets/timeslotswidget.h"

#include "widgets/spinboxdialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <QTimerEvent>

#include <algorithm>

namespace
{
constexpr int DayCount = 7;
constexpr int SlotCount = 3;
constexpr int DayMinutes = 1440;
// The highest level, drawn on the row's base line and labelled "mute".
constexpr int MuteLevel = 31;
constexpr int LevelPixels = 3; // one level step on screen
// A dragged start snaps to multiples of 15 minutes.
constexpr int TimeStepMinutes = 15;

const QColor BaseBlue("#006df0");

// Minutes since midnight, for example 19:05 gives 1145.
int StartOf(const timeslot_entry_t& Entry)
{
    return Entry.hour * 60 + Entry.minute;
}

// 1440 is stored as hour 24, minute 0, so a start can read 24:00.
void SetStart(timeslot_entry_t& Entry, int Minutes)
{
    Entry.hour = static_cast<uint8_t>(Minutes / 60);
    Entry.minute = static_cast<uint8_t>(Minutes % 60);
}

// Pixels above the row's base line: mute sits on the line, and level 0 sits (31 - 0) × 3 = 93
// pixels above it.
int LevelLift(int Level)
{
    return (MuteLevel - Level) * LevelPixels;
}

// Level 5 gives "-5dB" and level 31 gives "mute".
QString LevelLabel(int Level)
{
    return Level == MuteLevel ? QStringLiteral("mute") : QStringLiteral("-%1dB").arg(Level);
}

// Offset of a start inside the row, from the layout of the last paint.
int RowOffset(const timeslot_day_t& Row, int Minutes)
{
    // Example: with a chartWidth of 940, a start at 720 minutes lies 470 pixels into the row.
    return Minutes * Row.chartWidth / DayMinutes;
}

// The hit square's top-left corner is 20 pixels left of and above the start's point on the base
// line; its side is the row's markerSize.
QRect MarkerArea(const timeslot_day_t& Row, int Slot)
{
    const int x = Row.originX - 20 + RowOffset(Row, StartOf(Row.timeslots[Slot]));
    return QRect(x, Row.baseY - 20, Row.markerSize, Row.markerSize);
}

// The strip runs from this slot's start to the next slot's start, or to the row's end for the last
// slot, and begins 2 pixels above the drawn level line.
QRect LevelArea(const timeslot_day_t& Row, int Slot)
{
    const int from = RowOffset(Row, StartOf(Row.timeslots[Slot]));
    const int to =
        Slot < SlotCount - 1 ? RowOffset(Row, StartOf(Row.timeslots[Slot + 1])) : Row.chartWidth;
    const int y = Row.baseY - 2 - LevelLift(Row.timeslots[Slot].level);
    return QRect(Row.originX + from, y, to - from, Row.lineHitHeight);
}

// A 30-pixel column left of the chart, from 93 pixels above the base line to 9 below it, covering
// the rotated day name.
QRect NameArea(const timeslot_day_t& Row)
{
    return QRect(QPoint(Row.originX - 30, Row.baseY - 93), QPoint(Row.originX - 1, Row.baseY + 9));
}
} // namespace

CTimeslotsWidget::CTimeslotsWidget(QWidget* parent)
    : QWidget(parent),
      currentTime(QTime::currentTime())
{
    static const char* const names[DayCount] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};
    // Every day starts out with the same three slots.
    static const timeslot_entry_t defaults[SlotCount] = {{0, 7, 0}, {0, 19, 5}, {0, 23, 10}};
    for (int d = 0; d < DayCount; ++d)
    {
        days[d].name = QString::fromLatin1(names[d]);
        std::copy(std::begin(defaults), std::end(defaults), std::begin(days[d].timeslots));
    }
    setMouseTracking(true);
    setMinimumHeight(1000);
    // Fire at the next full minute, then every minute; a coarse timer may fire up to 5% early,
    // which would leave the marker a minute behind.
    firstTimerId = startTimer(60000 - QTime::currentTime().second() * 1000, Qt::PreciseTimer);
}

void CTimeslotsWidget::SetTimeslot(int Day, int Slot, int Minutes, uint8_t Level)
{
    // The cast to unsigned also rejects negative indexes.
    if (static_cast<unsigned>(Day) >= DayCount || static_cast<unsigned>(Slot) >= SlotCount)
        return;
    timeslot_entry_t& entry = days[Day].timeslots[Slot];
    SetStart(entry, std::clamp(Minutes, 0, DayMinutes));
    entry.level = std::min<uint8_t>(Level, MuteLevel);
    // RunLevelDialog compares this counter to notice that the schedule was reloaded while its
    // dialog was open.
    ++loads;
    update();
}

void CTimeslotsWidget::GetTimeslot(int Day, int Slot, int& Minutes, uint8_t& Level) const
{
    // Out-of-range indexes leave the outputs alone rather than read outside the week.
    if (static_cast<unsigned>(Day) >= DayCount || static_cast<unsigned>(Slot) >= SlotCount)
        return;
    Minutes = StartOf(days[Day].timeslots[Slot]);
    Level = days[Day].timeslots[Slot].level;
}

// Nothing is range-checked; activeDay and activeSlot are only compared while painting, so values
// out of range highlight nothing.
void CTimeslotsWidget::SetActiveTimeslot(int Day, int Slot)
{
    activeDay = Day;
    activeSlot = Slot;
    // From now on the minute timer leaves the now-marker alone and only SetCurrentTime moves it.
    deviceTime = true;
    update();
}

void CTimeslotsWidget::ClearActiveTimeslot()
{
    if (!deviceTime)
        return;
    deviceTime = false;
    // Back on the local clock, the marker jumps to the present without waiting for the timer.
    currentTime = QTime::currentTime();
    update();
}

void CTimeslotsWidget::SetCurrentTime(int Minutes)
{
    if (!deviceTime)
        return;
    // Example: 1145 minutes gives 19:05.
    currentTime = QTime(Minutes / 60, Minutes % 60);
    update();
}

void CTimeslotsWidget::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // Zero marks a timer that is not running, so it never matches a real event.
    if (id == 0 || (id != firstTimerId && id != minuteTimerId))
        return;
    if (id == firstTimerId)
    {
        // The one-shot timer that aligned to the full minute is replaced by a steady 60-second
        // timer.
        killTimer(firstTimerId);
        firstTimerId = 0;
        minuteTimerId = startTimer(60000, Qt::PreciseTimer);
    }
    // While the limiter supplies the time, only SetCurrentTime moves the marker.
    if (!deviceTime)
    {
        currentTime = QTime::currentTime();
        update();
    }
}

void CTimeslotsWidget::mousePressEvent(QMouseEvent* event)
{
    HandleMouse(event, false);
}

void CTimeslotsWidget::mouseReleaseEvent(QMouseEvent* event)
{
    HandleMouse(event, false);
}

void CTimeslotsWidget::mouseMoveEvent(QMouseEvent* event)
{
    HandleMouse(event, false);
}

void CTimeslotsWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a double-click can open the level dialog; every other mouse event goes through the same
    // path without it.
    HandleMouse(event, true);
}

void CTimeslotsWidget::HandleMouse(QMouseEvent* event, bool doubleClick)
{
    const QPoint pos = event->pos();
    const Qt::MouseButtons buttons = event->buttons();
    const bool leftHeld = buttons.testFlag(Qt::LeftButton);

    // A drag in any row stops hover and press hit-testing in every row, so moving across other
    // rows does not pick up their items.
    bool dragActive = false;
    for (const timeslot_day_t& row : days)
        dragActive = dragActive || row.timeDragging || row.levelDragging;

    for (int d = 0; d < DayCount; ++d)
    {
        timeslot_day_t& row = days[d];
        if (row.chartWidth == 0)
            continue; // not painted yet: there is no layout to hit
        // A row in a level drag skips its markers; a handled marker event ends this row's handling
        // for the event.
        if (!row.levelDragging && HandleMarkers(row, pos, leftHeld, dragActive))
            continue;
        if (HandleDayName(d, pos, buttons, dragActive))
            continue;
        if (row.timeDragging)
            continue;
        HandleLevels(d, pos, leftHeld, dragActive, doubleClick);
    }
}

bool CTimeslotsWidget::HandleMarkers(timeslot_day_t& Row, const QPoint& Pos, bool LeftHeld,
                                     bool DragActive)
{
    // The row that is dragging still receives its own moves through DragTime, even though
    // hit-testing is off.
    bool hitTesting = !DragActive;
    if (Row.timeDragging)
    {
        DragTime(Row, Pos.x());
        if (LeftHeld)
        {
            update();
            return true;
        }
        // The first event without the left button ends the drag; this row may hover again.
        Row.timeDragging = false;
        hitTesting = true;
    }

    // A snapshot of the flags, so the method repaints and reports true only when something
    // changed.
    bool before[2][SlotCount];
    std::copy(std::begin(Row.markerHovered), std::end(Row.markerHovered), before[0]);
    std::copy(std::begin(Row.markerPressed), std::end(Row.markerPressed), before[1]);
    std::fill(std::begin(Row.markerHovered), std::end(Row.markerHovered), false);
    std::fill(std::begin(Row.markerPressed), std::end(Row.markerPressed), false);

    if (hitTesting)
    {
        // Slot order: where squares overlap the lower slot wins.
        for (int s = 0; s < SlotCount; ++s)
        {
            if (!MarkerArea(Row, s).contains(Pos))
                continue;
            Row.markerHovered[s] = true;
            if (LeftHeld)
            {
                Row.dragSlot = s;
                Row.dragStartMinutes = StartOf(Row.timeslots[s]);
                Row.dragStartPos = Pos.x();
                Row.timeDragging = true;
            }
            Row.markerPressed[s] = LeftHeld;
            // A marker hit clears this row's level and name highlights.
            std::fill(std::begin(Row.levelHovered), std::end(Row.levelHovered), false);
            std::fill(std::begin(Row.levelPressed), std::end(Row.levelPressed), false);
            Row.nameHovered = false;
            update();
            return true;
        }
    }

    // A change, such as the pointer leaving a marker, also consumes the event for this row.
    if (!std::equal(std::begin(Row.markerHovered), std::end(Row.markerHovered), before[0])
        || !std::equal(std::begin(Row.markerPressed), std::end(Row.markerPressed), before[1]))
    {
        update();
        return true;
    }
    return false;
}

bool CTimeslotsWidget::HandleDayName(int Day, const QPoint& Pos, Qt::MouseButtons Buttons,
                                     bool DragActive)
{
    timeslot_day_t& row = days[Day];
    const bool before = row.nameHovered;
    row.nameHovered = false;

    // While any drag is active the name cannot be hovered.
    if (!DragActive && NameArea(row).contains(Pos))
    {
        row.nameHovered = true;
        std::fill(std::begin(row.levelHovered), std::end(row.levelHovered), false);
        std::fill(std::begin(row.levelPressed), std::end(row.levelPressed), false);
        update();
        // The signal fires on every press or move over the name while the left or right button is
        // held; on release, buttons() no longer contains the released button, so no signal
        // follows.
        if (Buttons & (Qt::LeftButton | Qt::RightButton))
            emit sig_DayNameClicked(Day, mapToGlobal(Pos));
        return true;
    }
    if (before)
    {
        update();
        return true;
    }
    return false;
}

void CTimeslotsWidget::HandleLevels(int Day, const QPoint& Pos, bool LeftHeld, bool DragActive,
                                    bool doubleClick)
{
    timeslot_day_t& row = days[Day];
    bool hitTesting = !DragActive;
    // A row in a level drag follows the pointer's y position until an event arrives without the
    // left button.
    if (row.levelDragging)
    {
        DragLevel(row, Pos.y());
        if (LeftHeld)
        {
            update();
            return;
        }
        row.levelDragging = false;
        hitTesting = true;
    }

    bool before[2][SlotCount];
    std::copy(std::begin(row.levelHovered), std::end(row.levelHovered), before[0]);
    std::copy(std::begin(row.levelPressed), std::end(row.levelPressed), before[1]);
    std::fill(std::begin(row.levelHovered), std::end(row.levelHovered), false);
    std::fill(std::begin(row.levelPressed), std::end(row.levelPressed), false);

    if (hitTesting)
    {
        for (int s = 0; s < SlotCount; ++s)
        {
            if (!LevelArea(row, s).contains(Pos))
                continue;
            row.levelHovered[s] = true;
            if (LeftHeld)
            {
                row.dragSlot = s;
                row.dragStartLevel = row.timeslots[s].level;
                row.dragStartPos = Pos.y();
                row.levelDragging = true;
            }
            row.levelPressed[s] = LeftHeld;
            update();
            if (doubleClick)
            {
                // A double-click types the level instead of dragging it.
                row.levelDragging = false;
                // exec() runs a nested event loop, so SetTimeslot, changeEvent and further mouse
                // events can run before this returns.
                RunLevelDialog(Day, s);
            }
            return;
        }
    }

    // Repaints only when a hover or press flag changed.
    if (!std::equal(std::begin(row.levelHovered), std::end(row.levelHovered), before[0])
        || !std::equal(std::begin(row.levelPressed), std::end(row.levelPressed), before[1]))
        update();
}

void CTimeslotsWidget::DragTime(timeslot_day_t& Row, int X)
{
    if (Row.chartWidth == 0)
        return;
    const int s = Row.dragSlot;
    // Example: chartWidth 940 and a start of 420 minutes; moving 47 pixels right gives 420 + 72 =
    // 492, which snaps down to 480 (08:00).
    int v = Row.dragStartMinutes - ((Row.dragStartPos - X) * DayMinutes) / Row.chartWidth;
    // Truncation rounds toward zero, so positive values snap down to the quarter hour.
    v = (v / TimeStepMinutes) * TimeStepMinutes;
    v = std::clamp(v, 0, DayMinutes);
    // Keeps the start at least 15 minutes after the previous slot's start.
    if (s > 0)
        v = std::max(v, StartOf(Row.timeslots[s - 1]) + TimeStepMinutes);
    if (s < SlotCount - 1)
        v = std::min(v, StartOf(Row.timeslots[s + 1]) - TimeStepMinutes); // applied last: it wins
    // Neighbours loaded close to the day's ends must not push the start out of 00:00..24:00.
    v = std::clamp(v, 0, DayMinutes);
    SetStart(Row.timeslots[s], v);
}

void CTimeslotsWidget::DragLevel(timeslot_day_t& Row, int Y)
{
    if (Row.chartWidth == 0)
        return;
    // The full level range of 31 steps spans 93 pixels; moving up lowers the level. Example: start
    // level 10, moved 30 pixels up, gives 10 - 930 / 93 = 0.
    const int level = Row.dragStartLevel - ((Row.dragStartPos - Y) * MuteLevel) / 93;
    Row.timeslots[Row.dragSlot].level = static_cast<uint8_t>(std::clamp(level, 0, MuteLevel));
}

void CTimeslotsWidget::RunLevelDialog(int Day, int Slot)
{
    timeslot_entry_t& entry = days[Day].timeslots[Slot];
    // The dialog shows a level as negative dB in the range -31 to 0, so a stored 5 appears as -5;
    // the answer is negated back.
    CSpinboxDialog dialog(
        this, QStringLiteral("Set reduction level"),
        QStringLiteral("Set reduction level for %1, slot %2.").arg(days[Day].name).arg(Slot + 1),
        QStringLiteral("Level:"), QStringLiteral("dB"), -MuteLevel, 0, -entry.level);
    // The dialog's event loop may see the schedule reloaded or the editor disabled (locked):
    // the level was chosen for a slot that is no longer the one shown.
    const unsigned LoadsBefore = loads;
    // Lets changeEvent reject the open dialog; cleared once exec returns, because the dialog lives
    // on the stack.
    pLevelDialog = &dialog;
    const int Result = dialog.exec();
    pLevelDialog = nullptr;
    // If either check fails, the answer is dropped.
    if (Result == QDialog::Accepted && loads == LoadsBefore && isEnabled())
    {
        entry.level = static_cast<uint8_t>(std::clamp(-dialog.GetValue(), 0, MuteLevel));
        update();
    }
}

void CTimeslotsWidget::changeEvent(QEvent* event)
{
    // The base handler runs first, so isEnabled() below already reports the new state.
    QWidget::changeEvent(event);
    // Disabled with the editor, the open level dialog could no longer be answered at all.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && pLevelDialog != nullptr)
        pLevelDialog->reject();
}

// Example for a 1000 × 1000 widget: right 969, bottom 989, chartWidth 940, rowsHeight 900,
// rowPitch (900 - 5) / 7 = 127.
CTimeslotsWidget::geometry_t CTimeslotsWidget::Geometry() const
{
    geometry_t g;
    g.left = 30;
    g.top = 50;
    g.right = width() - 1 - 30;
    g.bottom = height() - 1 - 10;
    g.chartWidth = g.right + 1 - g.left;
    g.rowsHeight = g.bottom - g.top - 39;
    g.rowPitch = (g.rowsHeight - 5) / DayCount;
    return g;
}

void CTimeslotsWidget::DrawTimeText(QPainter& painter, int X, int Y, int Hour, int Minute)
{
    // Two-digit hours and minutes centred in a 30 × 20 box: 7 and 5 give "07:05".
    painter.drawText(
        QRect(X, Y - 1, 30, 20), Qt::AlignCenter,
        QStringLiteral("%1:%2").arg(Hour, 2, 10, QChar('0')).arg(Minute, 2, 10, QChar('0')));
}

void CTimeslotsWidget::DrawLevelBar(QPainter& painter, int X, int Y, int Width, int HeightAboveBase,
                                    const QColor& Color, const QString& Label)
{
    painter.setPen(QPen(Color, 2));
    painter.drawLine(X, Y, X + Width, Y);
    painter.drawLine(X, Y - 2, X, Y + 2);
    painter.drawLine(X + Width, Y - 2, X + Width, Y + 2);

    // A segment at least 40 pixels wide gets its label centred over the line.
    if (Width >= 40)
    {
        painter.drawText(QRect(X, Y - 16, Width, 30), Qt::AlignHCenter | Qt::AlignTop, Label);
        return;
    }
    // Narrow segment: the label reads upward, from 5 pixels above the line, or, for a line high
    // in the row, in the box 6 to 35 pixels below it, ending next to the line.
    painter.save();
    painter.translate(X, Y - 5);
    painter.rotate(-90);
    // A lift under 63 pixels means a level of 11 or more, a line low in the row.
    if (HeightAboveBase < 63)
        painter.drawText(QRect(0, 0, 30, Width), Qt::AlignLeft | Qt::AlignVCenter, Label);
    else
        painter.drawText(QRect(-41, 0, 30, Width), Qt::AlignRight | Qt::AlignVCenter, Label);
    painter.restore();
}

void CTimeslotsWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Qt::black);

    QFont font = painter.font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);

    const geometry_t g = Geometry();

    // 97 vertical lines, one per quarter hour; every fourth line is an hour line, labelled at the
    // top and at the bottom, the last one as 24:00.
    for (int i = 0; i <= 96; ++i)
    {
        // Example: with chartWidth 940, i = 48 (12:00) lies at x = 30 + 470 = 500.
        const int x = g.left + i * g.chartWidth / 96;
        if (i % 4 == 0)
        {
            painter.setPen(Qt::yellow);
            DrawTimeText(painter, x - 15, g.top, i / 4, 0);
            DrawTimeText(painter, x - 15, g.bottom - 20, i / 4, 0);
            painter.setPen(QPen(Qt::darkYellow, 1));
        }
        else
        {
            painter.setPen(QPen(QColor("#444"), 1));
        }
        painter.drawLine(x, g.top + 20, x, g.bottom - 20);
    }

    const int nowX = g.X(currentTime.hour() * 60 + currentTime.minute());
    painter.setPen(QPen(Qt::red, 2));
    painter.setBrush(Qt::NoBrush);
    // The red line runs from just under the 40-pixel time box at the top down to the chart's
    // bottom.
    painter.drawLine(nowX, 45, nowX, g.bottom);
    painter.drawRect(QRect(QPoint(nowX - 20, 5), QPoint(nowX + 19, 44)));
    DrawTimeText(painter, nowX - 15, 16, currentTime.hour(), currentTime.minute());

    // Example: with rowPitch 127, Monday's base line is at 50 + 5 + 127 = 182.
    for (int d = 0; d < DayCount; ++d)
        DrawDays(painter, g, d, g.top + 5 + (d + 1) * g.rowPitch);

    // A disabled widget is dimmed with translucent black over everything painted.
    if (!isEnabled())
        painter.fillRect(rect(), QColor(0, 0, 0, 100));
}

void CTimeslotsWidget::DrawDays(QPainter& painter, const geometry_t& Geo, int Day, int Y)
{
    timeslot_day_t& row = days[Day];

    QColor nameColor = Qt::white;
    if (deviceTime && Day == activeDay)
        nameColor = Qt::yellow;
    // Hover takes precedence over the yellow highlight of the active day.
    if (row.nameHovered)
        nameColor = Qt::gray;
    painter.setPen(QPen(BaseBlue, 2));
    painter.drawLine(Geo.left, Y, Geo.right, Y);

    painter.save();
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(20);
    nameFont.setBold(true);
    painter.setFont(nameFont);
    painter.setPen(nameColor);
    // The hovered name is drawn one pixel lower.
    painter.translate(Geo.left - 27, row.nameHovered ? Y + 1 : Y);
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, (Geo.rowsHeight - 40) / DayCount, 30),
                     Qt::AlignLeft | Qt::AlignTop, row.name);
    painter.restore();

    // The level of the previous day's last slot runs on until this day's first slot.
    const int carried = days[(Day + DayCount - 1) % DayCount].timeslots[SlotCount - 1].level;
    // Monday takes Sunday's last slot, since (0 + 7 - 1) % 7 = 6; the bar runs from the row's left
    // edge to the first start.
    DrawLevelBar(painter, Geo.left, Y - LevelLift(carried),
                 Geo.X(StartOf(row.timeslots[0])) - Geo.left, LevelLift(carried),
                 carried == MuteLevel ? QColor(Qt::darkRed) : QColor("#005500"),
                 LevelLabel(carried));

    // These values are what the mouse handlers hit-test against; a chartWidth other than zero
    // marks the row as painted.
    row.originX = Geo.left + 1;
    row.baseY = Y;
    row.chartWidth = Geo.chartWidth;
    row.levelHeight = MuteLevel * LevelPixels;

    // A pressed marker is drawn last, on top of its neighbours.
    static const int normalOrder[SlotCount] = {0, 1, 2};
    static const int firstOnTop[SlotCount] = {2, 1, 0};
    static const int secondOnTop[SlotCount] = {0, 2, 1};
    // Slot 0 pressed gives 2, 1, 0 and slot 1 pressed gives 0, 2, 1; with slot 2 pressed the
    // normal order already draws it last.
    const int* order = row.markerPressed[0]   ? firstOnTop
                       : row.markerPressed[1] ? secondOnTop
                                              : normalOrder;

    for (int i = 0; i < SlotCount; ++i)
    {
        const int s = order[i];
        const timeslot_entry_t& entry = row.timeslots[s];
        const int xs = Geo.X(StartOf(entry));
        // Runs to the next slot's start, or to the chart's right edge for the last slot.
        const int ws =
            (s < SlotCount - 1 ? Geo.X(StartOf(row.timeslots[s + 1])) : Geo.right + 1) - xs;
        const int level = entry.level;

        // Mute lines are red and other levels green; a pressed line turns dark red or gray, and a
        // hovered line white.
        QColor lineColor = level == MuteLevel ? QColor(Qt::red) : QColor("#00aa00");
        if (row.levelPressed[s])
            lineColor = level == MuteLevel ? QColor(Qt::darkRed) : QColor(Qt::gray);
        else if (row.levelHovered[s])
            lineColor = Qt::white;
        DrawLevelBar(painter, xs, Y - LevelLift(level), ws, LevelLift(level), lineColor,
                     LevelLabel(level));

        QColor markerPen = BaseBlue;
        // The limiter's current slot gets a yellow marker and a yellow base segment that stops 22
        // pixels short of the segment's end.
        if (deviceTime && Day == activeDay && s == activeSlot)
        {
            markerPen = Qt::yellow;
            painter.setPen(QPen(Qt::yellow, 2));
            painter.drawLine(xs, Y, xs + ws - 22, Y);
        }
        QColor fill = Qt::black;
        if (row.markerPressed[s])
        {
            fill = BaseBlue;
            markerPen = Qt::white;
        }
        else if (row.markerHovered[s])
        {
            markerPen = Qt::white;
        }
        painter.setPen(QPen(markerPen, 2));
        painter.setBrush(fill);
        // A 40 × 40 square centred on the start, filled blue while pressed.
        painter.drawRect(QRect(QPoint(xs - 20, Y - 20), QPoint(xs + 19, Y + 19)));

        painter.setPen(Qt::white);
        // The start time is centred inside the marker square.
        DrawTimeText(painter, xs - 15, Y - 9, entry.hour, entry.minute);
    }
}
