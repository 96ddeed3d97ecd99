#pragma once

#include "protocol/wirerecords.h"

#include <QPoint>
#include <QString>
#include <QTime>
#include <QWidget>

#include <cstdint>

class QColor;
class QDialog;
class QMouseEvent;
class QPainter;

// One day row of the weekly editor: its three timeslots and the row's hover, press and drag
// state, plus the layout the last paint used, so hit testing needs no geometry of its own.
struct timeslot_day_t
{
    timeslot_entry_t timeslots[3]; // "slots" is a Qt keyword
    bool markerHovered[3] = {};
    bool markerPressed[3] = {};
    bool levelHovered[3] = {};
    bool levelPressed[3] = {};
    bool nameHovered = false;
    int dragSlot = 0;
    int dragStartMinutes = 0;
    int dragStartLevel = 0;
    int dragStartPos = 0;
    bool timeDragging = false;
    bool levelDragging = false;
    QString name;
    int originX = 0; // chart's left edge plus one pixel
    int baseY = 0;
    int chartWidth = 0;
    int markerSize = 40;
    int levelHeight = 0;
    int lineHitHeight = 5;
};

// Weekly schedule editor: 7 days (Monday first) x 3 timeslots, each a start time and a
// reduction level 0..31 (31 = mute). Markers are dragged in 15-minute steps, level lines up
// and down; a double-click on a level line asks for the level, a click on a day name emits
// sig_DayNameClicked.
class CTimeslotsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CTimeslotsWidget(QWidget* parent = nullptr);
    ~CTimeslotsWidget() override = default;

    void SetTimeslot(int Day, int Slot, int Minutes, uint8_t Level);
    void GetTimeslot(int Day, int Slot, int& Minutes, uint8_t& Level) const;
    void SetActiveTimeslot(int Day, int Slot);
    void ClearActiveTimeslot();
    void SetCurrentTime(int Minutes);

signals:
    void sig_DayNameClicked(int Day, QPoint MousePos);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void HandleMouse(QMouseEvent* event, bool doubleClick);
    // Each returns true when it finished the row for this event.
    bool HandleMarkers(timeslot_day_t& Row, const QPoint& Pos, bool LeftHeld, bool DragActive);
    bool HandleDayName(int Day, const QPoint& Pos, Qt::MouseButtons Buttons, bool DragActive);
    void HandleLevels(int Day, const QPoint& Pos, bool LeftHeld, bool DragActive, bool doubleClick);
    void DragTime(timeslot_day_t& Row, int X);
    void DragLevel(timeslot_day_t& Row, int Y);
    void RunLevelDialog(int Day, int Slot);

    struct geometry_t
    {
        int left, top, right, bottom; // chart corners, both inclusive
        int chartWidth;
        int rowsHeight;
        int rowPitch;
        int X(int Minutes) const { return left + Minutes * chartWidth / 1440; }
    };
    geometry_t Geometry() const;

    void DrawDays(QPainter& painter, const geometry_t& Geo, int Day, int Y);
    void DrawLevelBar(QPainter& painter, int X, int Y, int Width, int HeightAboveBase,
                      const QColor& Color, const QString& Label);
    static void DrawTimeText(QPainter& painter, int X, int Y, int Hour, int Minute);

    QTime currentTime;
    int activeDay = 0;
    int activeSlot = 0;
    int firstTimerId = 0;
    int minuteTimerId = 0;
    bool deviceTime = false;
    timeslot_day_t days[7];
    // Counts the loads through SetTimeslot, so that the level dialog can tell whether the
    // schedule was reloaded while it was open.
    unsigned loads = 0;
    QDialog* pLevelDialog = nullptr; // while RunLevelDialog runs it
};
