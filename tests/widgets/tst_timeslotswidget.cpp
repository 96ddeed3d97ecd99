/*
 * Checks CTimeslotsWidget, a week editor of seven rows with three slots each (a start minute and a
 * level from 0 to 31), by reading its painted pixels and by feeding it synthetic mouse and timer
 * events at coordinates that Layout computes independently of the widget. init() gives every test
 * a fresh, shown 1500 x 1000 widget with the default week. Show() repaints because hit testing
 * uses the last paint's layout, so tests that change slots or the size repaint before sending
 * mouse events. Drag and Move synthesise presses, moves with buttons held and releases, and
 * Minutes and Level read slots back through GetTimeslot. Screenshots are written under
 * ArtifactPath.
 */
#include "widgets/timeslotswidget.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "tests/support/eventcounter.h"
#include "tests/support/widgettestsupport.h"

#include <functional>

namespace
{
// The editor's layout for a widget of w x h pixels, worked out independently of the widget:
// chart corners (30, 50) and (w - 31, h - 11), rows (H - 5) / 7 apart, 3 pixels per level.
struct Layout
{
    // The widget size the formulas work from; Show() updates both fields, so the geometry follows
    // any resize a test makes.
    int w = 1500;
    int h = 1000;
    int left() const { return 30; }
    int top() const { return 50; }
    int right() const { return w - 1 - 30; }
    int bottom() const { return h - 1 - 10; }
    // 1440 at the default width of 1500, so each minute is exactly one pixel there.
    int chartWidth() const { return right() + 1 - left(); }
    // At 1000 high: 989 - 50 - 39 = 900.
    int rowsHeight() const { return bottom() - top() - 39; }
    // Integer division drops the remainder: (900 - 5) / 7 = 127 at 1000 high, and (1100 - 5) / 7 =
    // 156 at 1200 high.
    int pitch() const { return (rowsHeight() - 5) / 7; }
    // The row's baseline, drawn as the blue line; row 0 at 1000 high is 50 + 5 + 127 = 182.
    int base(int Day) const { return top() + 5 + (Day + 1) * pitch(); }
    // Truncates: at 800 wide the chart is 740 pixels, so 1140 minutes lands at 30 + 1140 * 740 /
    // 1440 = 30 + 585 = 615.
    int x(int Minutes) const { return left() + Minutes * chartWidth() / 1440; }
    // Level 31 (mute) sits on the baseline and level 0 sits 93 pixels above it.
    int lineY(int Day, int Level) const { return base(Day) - (31 - Level) * 3; }
    // On a slot's marker, on its level line a little right of its start, on a day name.
    QPoint marker(int Day, int Minutes) const { return QPoint(x(Minutes), base(Day)); }
    QPoint line(int Day, int Minutes, int Level) const
    {
        return QPoint(x(Minutes) + 10, lineY(Day, Level));
    }
    // 15 pixels in from the left edge, inside the 30-pixel name column, and 40 pixels above the
    // baseline.
    QPoint name(int Day) const { return QPoint(left() - 15, base(Day) - 40); }
};

// A move as the window system delivers it, carrying the buttons still held (QTest::mouseMove
// on a widget only moves the cursor and never reports held buttons).
void Move(QWidget& Widget, const QPoint& Pos, Qt::MouseButtons Buttons = Qt::NoButton)
{
    // As for any real move, the changed button is NoButton; only Buttons tells the widget what is
    // held.
    QMouseEvent event(QEvent::MouseMove, Pos, Widget.mapToGlobal(Pos), Qt::NoButton, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&Widget, &event);
}

// An empty Path makes a plain click, because the release then happens at the press point.
void Drag(QWidget& Widget, const QPoint& From, const QList<QPoint>& Path)
{
    QTest::mousePress(&Widget, Qt::LeftButton, Qt::NoModifier, From);
    QPoint last = From;
    for (const QPoint& p : Path)
    {
        Move(Widget, p, Qt::LeftButton);
        last = p;
    }
    QTest::mouseRelease(&Widget, Qt::LeftButton, Qt::NoModifier, last);
}

int Minutes(const CTimeslotsWidget& Widget, int Day, int Slot)
{
    // The -1 is returned unchanged if GetTimeslot leaves the out-parameter untouched, so it cannot
    // pass for a real start such as 0.
    int minutes = -1;
    uint8_t level = 0;
    Widget.GetTimeslot(Day, Slot, minutes, level);
    return minutes;
}

int Level(const CTimeslotsWidget& Widget, int Day, int Slot)
{
    int minutes = 0;
    // 255 lies outside the stored range 0..31, so an unwritten level cannot be mistaken for one.
    uint8_t level = 255;
    Widget.GetTimeslot(Day, Slot, minutes, level);
    return level;
}

bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool IsYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
}

// Both ends of Area are included, matching QRect's right() and bottom().
int CountPixels(const QImage& Image, const QRect& Area, const std::function<bool(QRgb)>& Test)
{
    int count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            count += Test(Image.pixel(x, y)) ? 1 : 0;
    return count;
}

// x of the red current-time line, read in the gap between the marker box and the grid.
QList<int> RedColumns(const QImage& Image)
{
    // y 60 is ten pixels below the chart's top edge at 50.
    QList<int> columns;
    for (int x = 0; x < Image.width(); ++x)
        if (IsRed(Image.pixel(x, 60)))
            columns << x;
    return columns;
}

bool HasRedNear(const QImage& Image, int X)
{
    // Up to 2 pixels of difference is tolerated, for rounding in the widget's own minute-to-pixel
    // mapping.
    for (int c : RedColumns(Image))
        if (qAbs(c - X) <= 2)
            return true;
    return false;
}

QFont ChartFont(const QWidget& Widget)
{
    // Used to paint the expected label text, so it must match the font the widget labels with, or
    // the pixel comparison in labels() fails.
    QFont font = Widget.font();
    font.setFamily("Arial");
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}
} // namespace

class TestTimeslotsWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultWeek();
    void labels_data();
    void labels();
    void setTimeslotClamps_data();
    void setTimeslotClamps();
    void setTimeslotIgnoresBadIndexes_data();
    void setTimeslotIgnoresBadIndexes();
    void timeDrag_data();
    void timeDrag();
    void dragWithoutPaintDoesNothing();
    void overlappingMarkersTakeLowerSlot();
    void hitAreaBorders_data();
    void hitAreaBorders();
    void plainMovesDoNotRepaint();
    void levelDrag_data();
    void levelDrag();
    void levelDialog_data();
    void levelDialog();
    void dayNameSignal();
    void dayNameButtonsAfterEvent_data();
    void dayNameButtonsAfterEvent();
    void noHoverWhileDragging();
    void activeSlotAndTimeSource();
    void minuteTick();
    void narrowSegmentsTurnLabels();
    void geometry_data();
    void geometry();
    void disabledIsDimmed();

private:
    void Show(int Width = 1500, int Height = 1000);

    CTimeslotsWidget* widget = nullptr;
    Layout layout;
};

void TestTimeslotsWidget::init()
{
    // A new widget each time, so every test starts from the default week and a fresh minute timer.
    widget = new CTimeslotsWidget;
    Show();
}

void TestTimeslotsWidget::cleanup()
{
    delete widget;
    widget = nullptr;
}

void TestTimeslotsWidget::Show(int Width, int Height)
{
    layout.w = Width;
    layout.h = Height;
    widget->resize(Width, Height);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    // Layout assumes this exact size; if the window system resized the window, every computed
    // coordinate would miss.
    QCOMPARE(widget->size(), QSize(Width, Height));
    widget->repaint(); // hit testing uses the layout of the last paint
}

void TestTimeslotsWidget::defaultWeek()
{
    // Every day starts as 07:00 at level 0, 19:00 at level 5 and 23:00 at level 10.
    for (int d = 0; d < 7; ++d)
    {
        QCOMPARE(Minutes(*widget, d, 0), 7 * 60);
        QCOMPARE(Level(*widget, d, 0), 0);
        QCOMPARE(Minutes(*widget, d, 1), 19 * 60);
        QCOMPARE(Level(*widget, d, 1), 5);
        QCOMPARE(Minutes(*widget, d, 2), 23 * 60);
        QCOMPARE(Level(*widget, d, 2), 10);
    }
    QCOMPARE(widget->minimumHeight(), 1000);
    QVERIFY(widget->hasMouseTracking());
    QCOMPARE(widget->metaObject()->className(), "CTimeslotsWidget");
    const QMetaObject* meta = widget->metaObject();
    // The class adds exactly one meta-method of its own, and it must be this signal.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
    const QMetaMethod signal = meta->method(meta->methodOffset());
    QCOMPARE(signal.methodSignature(), QByteArray("sig_DayNameClicked(int,QPoint)"));
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    QCOMPARE(signal.parameterNames(), QList<QByteArray>({"Day", "MousePos"}));
    QVERIFY(GrabImage(widget).save(ArtifactPath("timeslots-default-week.png")));
}

// A label is checked by drawing the expected text over the same chart without that label
// (the level moved elsewhere) and comparing the rows above its line.
void TestTimeslotsWidget::labels_data()
{
    QTest::addColumn<int>("day"); // row whose line carries the label
    QTest::addColumn<int>("from"); // start of the segment (minutes)
    QTest::addColumn<int>("to"); // its end (minutes)
    QTest::addColumn<int>("level"); // its level as drawn
    QTest::addColumn<int>("setDay"); // slot whose level makes the label
    QTest::addColumn<int>("setSlot");
    QTest::addColumn<int>("setLevel"); // that slot's level for the label (-1: default)
    QTest::addColumn<int>("awayLevel"); // and for the chart without it
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    QTest::newRow("slot 0 -0dB") << 0 << 420 << 1140 << 0 << 0 << 0 << -1 << 20 << "-0dB"
                                 << QColor("#00aa00");
    QTest::newRow("slot 1 -5dB") << 3 << 1140 << 1380 << 5 << 3 << 1 << -1 << 20 << "-5dB"
                                 << QColor("#00aa00");
    QTest::newRow("slot 2 -10dB") << 6 << 1380 << 1440 << 10 << 6 << 2 << -1 << 25 << "-10dB"
                                  << QColor("#00aa00");
    QTest::newRow("Sunday carried into Monday")
        << 0 << 0 << 420 << 10 << 6 << 2 << -1 << 25 << "-10dB" << QColor("#005500");
    QTest::newRow("level 40 is mute")
        << 1 << 420 << 1140 << 31 << 1 << 0 << 40 << 0 << "mute" << QColor(Qt::red);
    QTest::newRow("mute carried") << 3 << 0 << 420 << 31 << 2 << 2 << 31 << 0 << "mute"
                                  << QColor(Qt::darkRed);
}

void TestTimeslotsWidget::labels()
{
    QFETCH(int, day);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, level);
    QFETCH(int, setDay);
    QFETCH(int, setSlot);
    QFETCH(int, setLevel);
    QFETCH(int, awayLevel);
    QFETCH(QString, text);
    QFETCH(QColor, color);

    // Reuses the slot's current start, so only its level changes between the two grabs.
    const int minutes = Minutes(*widget, setDay, setSlot);
    // The reference chart moves the slot's level elsewhere, so that its label is absent from the
    // compared rows; the expected text is then painted onto this image.
    widget->SetTimeslot(setDay, setSlot, minutes, static_cast<uint8_t>(awayLevel));
    QImage expected = GrabImage(widget);
    // -1 means the value set is the drawn level itself; the mute rows set 40 or 31 and expect it
    // to be drawn at 31.
    if (setLevel >= 0)
        widget->SetTimeslot(setDay, setSlot, minutes, static_cast<uint8_t>(setLevel));
    else
        widget->SetTimeslot(setDay, setSlot, minutes, static_cast<uint8_t>(level));
    const QImage actual = GrabImage(widget);

    // For the first row: x = 30 + 420 = 450, width = 1170 - 450 = 720, y = 182 - 93 = 89.
    const int x = layout.x(from);
    const int width = layout.x(to) - x;
    const int y = layout.lineY(day, level);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(ChartFont(*widget));
        painter.setPen(QPen(color, 2));
        painter.drawText(QRect(x, y - 16, width, 30), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    const QRect rows(x + 3, y - 16, width - 6, 13); // above the line and its end ticks
    int differing = 0;
    for (int py = rows.top(); py <= rows.bottom(); ++py)
        for (int px = rows.left(); px <= rows.right(); ++px)
            differing +=
                SameColour(actual.pixel(px, py), QColor(expected.pixel(px, py)), 24) ? 0 : 1;
    QCOMPARE(differing, 0);
    // The label is really there, in its colour.
    QVERIFY(CountPixels(actual, rows, [&](QRgb c) { return SameColour(c, color, 30); }) > 10);
    if (text == "mute" && color == QColor(Qt::red))
        QVERIFY(actual.save(ArtifactPath("timeslots-mute.png")));
}

void TestTimeslotsWidget::setTimeslotClamps_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("storedMinutes");
    QTest::addColumn<int>("storedLevel");
    // Minutes are clamped to 0..1440 and levels above 31 are stored as 31; SetTimeslot does not
    // snap to quarter hours.
    QTest::newRow("negative minutes") << -5 << 3 << 0 << 3;
    QTest::newRow("end of day") << 1440 << 0 << 1440 << 0;
    QTest::newRow("past the end") << 2000 << 0 << 1440 << 0;
    QTest::newRow("last minute") << 1439 << 0 << 1439 << 0;
    QTest::newRow("odd minute kept") << 427 << 12 << 427 << 12;
    QTest::newRow("level 40") << 600 << 40 << 600 << 31;
    QTest::newRow("level 255") << 600 << 255 << 600 << 31;
    QTest::newRow("mute") << 600 << 31 << 600 << 31;
}

void TestTimeslotsWidget::setTimeslotClamps()
{
    QFETCH(int, minutes);
    QFETCH(int, level);
    QFETCH(int, storedMinutes);
    QFETCH(int, storedLevel);
    // Friday's slot 2; the checks below read its own slot 1 and Thursday's slot 2, which must keep
    // their defaults.
    widget->SetTimeslot(4, 2, minutes, static_cast<uint8_t>(level));
    QCOMPARE(Minutes(*widget, 4, 2), storedMinutes);
    QCOMPARE(Level(*widget, 4, 2), storedLevel);
    // Nothing else moved.
    QCOMPARE(Minutes(*widget, 4, 1), 1140);
    QCOMPARE(Minutes(*widget, 3, 2), 1380);
}

void TestTimeslotsWidget::setTimeslotIgnoresBadIndexes_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("slot");
    QTest::newRow("day 7") << 7 << 0;
    QTest::newRow("slot 3") << 0 << 3;
    QTest::newRow("negative day") << -1 << 0;
    QTest::newRow("negative slot") << 0 << -1;
}

void TestTimeslotsWidget::setTimeslotIgnoresBadIndexes()
{
    QFETCH(int, day);
    QFETCH(int, slot);
    CEventCounter counter(QEvent::Paint);
    widget->installEventFilter(&counter);
    // Flushes any pending paint before the counter is zeroed.
    QCoreApplication::processEvents();
    counter.Count = 0;

    widget->SetTimeslot(day, slot, 100, 20);
    // Two passes give an update that was posted time to turn into a paint event.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(counter.Count, 0);
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 3; ++s)
            QVERIFY(Minutes(*widget, d, s) != 100 && Level(*widget, d, s) != 20);

    widget->SetTimeslot(0, 0, 100, 20);
    // A valid index does schedule a paint; QTRY_VERIFY waits for it to arrive.
    QTRY_VERIFY(counter.Count > 0);
    widget->removeEventFilter(&counter);
}

void TestTimeslotsWidget::timeDrag_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("starts"); // the day's three starts before the drag
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("pressOffset"); // from the slot's start, pixels
    QTest::addColumn<QList<int>>("path"); // pointer x while held, pixels from the press
    QTest::addColumn<int>("expected");

    const QList<int> week{420, 1140, 1380};
    // Slot 1 cannot go below 420 + 15 = 435, however far the pointer overshoots.
    QTest::newRow("slot 1 stops at 07:15 past slot 0")
        << 1500 << week << 1 << 0 << QList<int>{-300, -900, -2000} << 435;
    QTest::newRow("slot 2 stops at 24:00") << 1500 << week << 2 << 0 << QList<int>{300} << 1440;
    QTest::newRow("slot 0 stops at 00:00") << 1500 << week << 0 << 0 << QList<int>{-500} << 0;
    QTest::newRow("slot 0 stops 15 minutes before slot 1")
        << 1500 << week << 0 << 0 << QList<int>{1000} << 1125;
    // +37 pixels gives 1177, snapped down to 1170; -37 gives 1103, snapped down to 1095, not up to
    // the nearer 1110.
    QTest::newRow("quarter hours, right") << 1500 << week << 1 << 0 << QList<int>{37} << 1170;
    QTest::newRow("quarter hours, left") << 1500 << week << 1 << 0 << QList<int>{-37} << 1095;
    // Only the last position relative to the press counts: +30 gives 1170, and earlier moves do
    // not add up.
    QTest::newRow("follows the pointer back")
        << 1500 << week << 1 << 0 << QList<int>{-400, 100, 30} << 1170;
    // With starts 420/430/440, slot 1 needs at least 435 and at most 425, and 425 is kept; the
    // press 18 pixels right of its start also lies in slot 2's square, and slot 1, the lower one,
    // is taken.
    QTest::newRow("upper bound wins, left")
        << 1500 << QList<int>{420, 430, 440} << 1 << 18 << QList<int>{-200} << 425;
    QTest::newRow("upper bound wins, right")
        << 1500 << QList<int>{420, 430, 440} << 1 << 18 << QList<int>{200} << 425;
    QTest::newRow("upper bound wins, click")
        << 1500 << QList<int>{420, 430, 440} << 1 << 18 << QList<int>{} << 425;
    QTest::newRow("click snaps 07:07 to 07:00")
        << 1500 << QList<int>{427, 1140, 1380} << 0 << 0 << QList<int>{} << 420;
    // Neighbours loaded right at the day's ends still keep the start inside 00:00..24:00.
    QTest::newRow("slot 0 under a neighbour at 00:10")
        << 1500 << QList<int>{0, 10, 1380} << 0 << 0 << QList<int>{100} << 0;
    // The press 15 pixels left of slot 2's start misses slot 1's square, which starts at 1440;
    // slot 2's lower bound of 1455 is held to 1440.
    QTest::newRow("slot 2 over a neighbour at 24:00")
        << 1500 << QList<int>{420, 1440, 1430} << 2 << -15 << QList<int>{-100} << 1440;
    // 740 chart pixels for 1440 minutes: -50 pixels is 97 minutes (truncated), 18:23 -> 18:15.
    QTest::newRow("narrow chart truncates") << 800 << week << 1 << 0 << QList<int>{-50} << 1035;
}

void TestTimeslotsWidget::timeDrag()
{
    QFETCH(int, width);
    QFETCH(QList<int>, starts);
    QFETCH(int, slot);
    QFETCH(int, pressOffset);
    QFETCH(QList<int>, path);
    QFETCH(int, expected);
    // Show also resets layout.w, so layout.x follows the chart width of this row.
    Show(width, 1000);

    const int day = 2;
    for (int s = 0; s < 3; ++s)
        widget->SetTimeslot(day, s, starts[s], static_cast<uint8_t>(s * 5));
    // Hit testing must see the new starts before the press.
    widget->repaint();

    const QPoint press = layout.marker(day, starts[slot]) + QPoint(pressOffset, 0);
    QList<QPoint> points;
    for (int dx : path)
        points << press + QPoint(dx, 0);
    Drag(*widget, press, points);

    QCOMPARE(Minutes(*widget, day, slot), expected);
    for (int s = 0; s < 3; ++s)
    {
        QCOMPARE(Level(*widget, day, s), s * 5);
        if (s != slot)
            QCOMPARE(Minutes(*widget, day, s), starts[s]);
    }
    // The next day's same slot keeps its default: a drag edits one row only.
    QCOMPARE(Minutes(*widget, day + 1, slot), QList<int>({420, 1140, 1380})[slot]);

    // The drag has ended: moving on does not move the slot any more.
    Move(*widget, press + QPoint(-120, 0));
    QCOMPARE(Minutes(*widget, day, slot), expected);
}

void TestTimeslotsWidget::dragWithoutPaintDoesNothing()
{
    // Never shown, so never painted.
    CTimeslotsWidget fresh;
    fresh.resize(1500, 1000);
    // Never painted: there is no layout, so nothing is hit and nothing moves.
    QSignalSpy spy(&fresh, SIGNAL(sig_DayNameClicked(int, QPoint)));
    Drag(fresh, layout.marker(0, 420), {layout.marker(0, 420) + QPoint(-200, 0)});
    QTest::mousePress(&fresh, Qt::LeftButton, Qt::NoModifier, layout.name(0));
    // The corner at (0, 0) is hit by nothing even once a widget is painted.
    QTest::mousePress(&fresh, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    QCOMPARE(Minutes(fresh, 0, 0), 420);
    QCOMPARE(spy.count(), 0);
}

void TestTimeslotsWidget::overlappingMarkersTakeLowerSlot()
{
    const int day = 1;
    widget->SetTimeslot(day, 1, 435, 5);
    widget->repaint();
    // 07:00 and 07:15 are 15 pixels apart: their 40-pixel squares overlap.
    const QPoint press = layout.marker(day, 427);
    const QPoint overlap(layout.x(420) + 12, layout.base(day) + 12);

    Move(*widget, press);
    // Hovered only: drawn in slot order, so slot 1's black square lies on top.
    QVERIFY(SameColour(GrabImage(widget).pixel(overlap), Qt::black, 10));

    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, press);
    // Pressed: slot 0 is taken and drawn last, filled blue.
    const QImage pressed = GrabImage(widget);
    QVERIFY(SameColour(pressed.pixel(overlap), QColor("#006df0"), 10));
    QVERIFY(pressed.save(ArtifactPath("timeslots-marker-pressed.png")));

    Move(*widget, press + QPoint(-100, 0), Qt::LeftButton);
    QVERIFY(GrabImage(widget).save(ArtifactPath("timeslots-marker-dragging.png")));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, press + QPoint(-100, 0));
    // 100 pixels left takes slot 0 from 420 to 320, snapped down to 315; slot 1 never moved.
    QCOMPARE(Minutes(*widget, day, 0), 315);
    QCOMPARE(Minutes(*widget, day, 1), 435);
}

// The areas of Tuesday's second slot (19:00, level 5) and of Tuesday's name, at their borders
// and one pixel outside. Hit testing starts from the chart's left edge plus one pixel.
void TestTimeslotsWidget::hitAreaBorders_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("hit");

    const Layout l;
    // 31, one pixel right of the chart's left edge.
    const int o = l.left() + 1;
    // Tuesday's baseline at 1000 high: 55 + 2 * 127 = 309.
    const int y = l.base(1);
    const int xs = 1140 * l.chartWidth() / 1440; // slot 1's offset in the row
    const int xn = 1380 * l.chartWidth() / 1440; // slot 2's
    // 31 - 20 + 1140 = 1151: the square covers x 1151..1190 and y from y - 20 to y + 19.
    const int marker = o - 20 + xs; // marker square: 40 x 40 from here
    // y - 80; the band covers y - 80..y - 76, from x o + 1140 to o + 1379, ending one pixel before
    // slot 2.
    const int line = y - 2 - (31 - 5) * 3; // level band: 5 high from here

    QTest::newRow("marker left border") << "marker" << QPoint(marker, y) << true;
    QTest::newRow("marker left of it") << "marker" << QPoint(marker - 1, y) << false;
    QTest::newRow("marker right border") << "marker" << QPoint(marker + 39, y) << true;
    QTest::newRow("marker right of it") << "marker" << QPoint(marker + 40, y) << false;
    QTest::newRow("marker top border") << "marker" << QPoint(marker + 20, y - 20) << true;
    QTest::newRow("marker above it") << "marker" << QPoint(marker + 20, y - 21) << false;
    QTest::newRow("marker bottom border") << "marker" << QPoint(marker + 20, y + 19) << true;
    QTest::newRow("marker below it") << "marker" << QPoint(marker + 20, y + 20) << false;

    QTest::newRow("line left end") << "level" << QPoint(o + xs, line) << true;
    QTest::newRow("line left of it") << "level" << QPoint(o + xs - 1, line) << false;
    QTest::newRow("line right end") << "level" << QPoint(o + xn - 1, line + 4) << true;
    QTest::newRow("line right of it") << "level" << QPoint(o + xn, line + 4) << false;
    QTest::newRow("line band top") << "level" << QPoint(o + xs + 100, line) << true;
    QTest::newRow("line above it") << "level" << QPoint(o + xs + 100, line - 1) << false;
    QTest::newRow("line band bottom") << "level" << QPoint(o + xs + 100, line + 4) << true;
    QTest::newRow("line below it") << "level" << QPoint(o + xs + 100, line + 5) << false;

    // The name area covers x 1..30 and y from y - 93 to y + 9.
    QTest::newRow("name top left") << "name" << QPoint(o - 30, y - 93) << true;
    QTest::newRow("name left of it") << "name" << QPoint(o - 31, y - 93) << false;
    QTest::newRow("name above it") << "name" << QPoint(o - 30, y - 94) << false;
    QTest::newRow("name bottom right") << "name" << QPoint(o - 1, y + 9) << true;
    QTest::newRow("name right of it") << "name" << QPoint(o, y + 9) << false;
    QTest::newRow("name below it") << "name" << QPoint(o - 1, y + 10) << false;
}

void TestTimeslotsWidget::hitAreaBorders()
{
    QFETCH(QString, area);
    QFETCH(QPoint, pos);
    QFETCH(bool, hit);
    const int tuesday = 1;

    if (area == "name")
    {
        QSignalSpy spy(widget, &CTimeslotsWidget::sig_DayNameClicked);
        // Names answer the right button as well; markers and lines are probed with left-button
        // drags.
        QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, pos);
        QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, pos);
        QCOMPARE(spy.count(), hit ? 1 : 0);
        if (hit)
            QCOMPARE(spy.at(0).at(0).toInt(), tuesday);
        return;
    }
    // A press that hits starts a drag; one that misses leaves the slot where it is.
    if (area == "marker")
    {
        // A hit moves the slot 30 minutes to 1170; a miss leaves 1140.
        Drag(*widget, pos, {pos + QPoint(30, 0)});
        QCOMPARE(Minutes(*widget, tuesday, 1), hit ? 1170 : 1140);
    }
    else
    {
        // 30 pixels down is 10 levels at 3 pixels each: 5 becomes 15.
        Drag(*widget, pos, {pos + QPoint(0, 30)});
        QCOMPARE(Level(*widget, tuesday, 1), hit ? 15 : 5);
    }
}

void TestTimeslotsWidget::plainMovesDoNotRepaint()
{
    CEventCounter counter(QEvent::Paint);
    widget->installEventFilter(&counter);
    // The level lines are at base - 93..base - 63, the markers within 20 of the baseline, and the
    // names at x up to 30.
    const int y = layout.base(2) - 40; // between the level lines, clear of markers and names
    Move(*widget, QPoint(layout.x(100), y));
    QCoreApplication::processEvents();
    counter.Count = 0;
    // Fifteen moves, 20 pixels apart, all over empty chart.
    for (int m = 100; m < 400; m += 20)
    {
        Move(*widget, QPoint(layout.x(m), y));
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.Count, 0);
    // Hovering a marker does repaint, so the zero count above is not just a counter that never
    // fires.
    Move(*widget, layout.marker(2, 420)); // hover feedback does repaint
    QTRY_VERIFY(counter.Count > 0);
    widget->removeEventFilter(&counter);
}

void TestTimeslotsWidget::levelDrag_data()
{
    QTest::addColumn<QList<int>>("path"); // pointer y while held, pixels from the press
    QTest::addColumn<int>("expected");
    // The level changes by the pixel offset divided by 3, truncated toward zero: -3 gives 4, while
    // -2 and +2 leave 5.
    QTest::newRow("3 up") << QList<int>{-3} << 4;
    QTest::newRow("2 up") << QList<int>{-2} << 5;
    QTest::newRow("3 down") << QList<int>{3} << 6;
    QTest::newRow("2 down") << QList<int>{2} << 5;
    QTest::newRow("6 up") << QList<int>{-6} << 3;
    // Clamped to 0..31 at both ends.
    QTest::newRow("far up") << QList<int>{-500} << 0;
    QTest::newRow("far down") << QList<int>{500} << 31;
    // Measured from the press, not from the previous move: the final -9 gives 5 - 3 = 2.
    QTest::newRow("there and back") << QList<int>{-500, 500, -9} << 2;
    QTest::newRow("click") << QList<int>{} << 5;
}

void TestTimeslotsWidget::levelDrag()
{
    QFETCH(QList<int>, path);
    QFETCH(int, expected);
    const int day = 0;
    // On Monday's slot-1 line, which sits at level 5.
    const QPoint press = layout.line(day, 1140, 5);
    QList<QPoint> points;
    for (int dy : path)
        points << press + QPoint(30, dy);
    Drag(*widget, press, points);
    QCOMPARE(Level(*widget, day, 1), expected);
    QCOMPARE(Minutes(*widget, day, 1), 1140);
    QCOMPARE(Level(*widget, day, 0), 0);
    QCOMPARE(Level(*widget, day, 2), 10);
    // After the release a plain move no longer changes the level.
    Move(*widget, press + QPoint(0, -60));
    QCOMPARE(Level(*widget, day, 1), expected);
}

void TestTimeslotsWidget::levelDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("expected");
    // The dialog shows levels negated: -31 entered becomes level 31, mute.
    QTest::newRow("accepted -31 is mute") << true << 31;
    QTest::newRow("cancelled keeps 5") << false << 5;
}

void TestTimeslotsWidget::levelDialog()
{
    QFETCH(bool, accept);
    QFETCH(int, expected);
    const int tuesday = 1;
    const QPoint pos = layout.line(tuesday, 1140, 5);

    QString title, introduction, label, shownValue;
    QPair<int, int> range;
    QObject* dialogParent = nullptr;
    bool seen = false;
    // Runs inside the event loop that exec() starts from the double-click; until the dialog is the
    // active modal widget it re-schedules itself every 10 ms.
    std::function<void()> answer = [&]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
        {
            QTimer::singleShot(10, answer); // not up yet
            return;
        }
        seen = true;
        dialogParent = dialog->parent();
        title = dialog->windowTitle();
        introduction = dialog->findChild<QLabel*>("labelIntroduction")->text();
        label = dialog->findChild<QLabel*>("labelSpinboxLabel")->text();
        auto* spinBox = dialog->findChild<QSpinBox*>("spinBox");
        shownValue = spinBox->text();
        range = qMakePair(spinBox->minimum(), spinBox->maximum());
        spinBox->setValue(-31);
        dialog->grab().save(ArtifactPath("timeslots-level-dialog.png"));
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    };
    QTimer::singleShot(0, answer);

    // What a double-click delivers: press, release, double-click, release.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);

    QVERIFY(seen);
    QCOMPARE(dialogParent, widget);
    QCOMPARE(title, QString("Set reduction level"));
    // The slot with index 1 is named "slot 2" in the text.
    QCOMPARE(introduction, QString("Set reduction level for Tuesday, slot 2."));
    QCOMPARE(label, QString("Level:"));
    QCOMPARE(shownValue, QString("-5dB"));
    QCOMPARE(range, qMakePair(-31, 0));
    QCOMPARE(Level(*widget, tuesday, 1), expected);

    // No drag outlives the dialog.
    Move(*widget, pos + QPoint(0, -40));
    Move(*widget, pos + QPoint(0, 40), Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos + QPoint(0, 40));
    QCOMPARE(Level(*widget, tuesday, 1), expected);
    QCOMPARE(Level(*widget, tuesday, 0), 0);
    // Monday's slot 1 keeps its default level.
    QCOMPARE(Level(*widget, 0, 1), 5);
}

void TestTimeslotsWidget::dayNameSignal()
{
    QSignalSpy spy(widget, &CTimeslotsWidget::sig_DayNameClicked);
    const int friday = 4;
    const QPoint pos = layout.name(friday);

    // The press emits; the release below must not emit again.
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, pos);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), friday);
    // The second argument is the global position of the press.
    QCOMPARE(spy.at(0).at(1).toPoint(), widget->mapToGlobal(pos));
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, pos);
    QCOMPARE(spy.count(), 1);

    // Hover only: no signal; the name turns grey.
    Move(*widget, pos);
    QCOMPARE(spy.count(), 1);
    const QImage hovered = GrabImage(widget);
    // A strip at x 2..31 that ends two pixels below Friday's baseline and covers the turned name.
    const QRect nameColumn(2, layout.base(friday) - 110, 30, 112);
    QVERIFY(CountPixels(hovered, nameColumn, [](QRgb c) { return SameColour(c, Qt::gray, 12); })
            > 20);
    QCOMPARE(CountPixels(hovered, nameColumn, [](QRgb c) { return SameColour(c, Qt::white, 12); }),
             0);
    QVERIFY(hovered.save(ArtifactPath("timeslots-name-hovered.png")));

    // A left press on Monday's name emits as well.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, layout.name(0));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 0);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, layout.name(0));
    QCOMPARE(spy.count(), 2);

    // Leaving the name restores white.
    Move(*widget, QPoint(layout.x(600), layout.base(friday) - 40));
    QVERIFY(CountPixels(GrabImage(widget), nameColumn,
                        [](QRgb c) { return SameColour(c, Qt::white, 12); })
            > 20);
}

// The signal follows the buttons held after the event, not the button that changed.
void TestTimeslotsWidget::dayNameButtonsAfterEvent_data()
{
    QTest::addColumn<int>("type"); // QEvent::Type
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("emitted");
    const int none = Qt::NoButton;
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    QTest::newRow("move, left held") << int(QEvent::MouseMove) << none << left << true;
    QTest::newRow("move, right held") << int(QEvent::MouseMove) << none << right << true;
    QTest::newRow("move, middle held")
        << int(QEvent::MouseMove) << none << int(Qt::MiddleButton) << false;
    QTest::newRow("release left, right still held")
        << int(QEvent::MouseButtonRelease) << left << right << true;
    QTest::newRow("release right, nothing held")
        << int(QEvent::MouseButtonRelease) << right << none << false;
    QTest::newRow("double-click") << int(QEvent::MouseButtonDblClick) << left << left << true;
}

void TestTimeslotsWidget::dayNameButtonsAfterEvent()
{
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(bool, emitted);
    QSignalSpy spy(widget, &CTimeslotsWidget::sig_DayNameClicked);
    const int saturday = 5;
    const QPoint pos = layout.name(saturday);
    // Built by hand, because QTest cannot give an event a changed button that differs from the
    // buttons held.
    QMouseEvent event(static_cast<QEvent::Type>(type), pos, widget->mapToGlobal(pos),
                      static_cast<Qt::MouseButton>(button), Qt::MouseButtons(buttons),
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (emitted)
    {
        QCOMPARE(spy.at(0).at(0).toInt(), saturday);
        QCOMPARE(spy.at(0).at(1).toPoint(), widget->mapToGlobal(pos));
    }
}

void TestTimeslotsWidget::noHoverWhileDragging()
{
    QSignalSpy spy(widget, &CTimeslotsWidget::sig_DayNameClicked);
    // A marker drag that passes over a day name and another row's marker reports neither.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, layout.marker(3, 1140));
    Move(*widget, layout.name(3), Qt::LeftButton);
    Move(*widget, layout.marker(4, 420), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, layout.marker(4, 420));
    QCOMPARE(Minutes(*widget, 4, 0), 420);
    QCOMPARE(Minutes(*widget, 3, 1), 435); // followed the pointer to the left, stopped by slot 0

    // A move with the left button held that reaches a marker while nothing is dragged starts
    // a drag there.
    Move(*widget, layout.marker(5, 1380) + QPoint(0, 0), Qt::LeftButton);
    Move(*widget, layout.marker(5, 1380) + QPoint(30, 0), Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier,
                        layout.marker(5, 1380) + QPoint(30, 0));
    QCOMPARE(Minutes(*widget, 5, 2), 1410);
}

void TestTimeslotsWidget::activeSlotAndTimeSource()
{
    // The PC clock in minutes since midnight.
    const int nowMinutes = QTime::currentTime().hour() * 60 + QTime::currentTime().minute();
    // Six hours ahead, wrapping past midnight, so the two red lines are far apart.
    const int limiterMinutes = (nowMinutes + 360) % 1440;
    const QRect wednesdayName(2, layout.base(2) - 110, 30, 112);
    const QPoint slot1Segment(layout.x(1140) + 100, layout.base(2));

    widget->SetCurrentTime(limiterMinutes); // PC time: ignored
    QImage image = GrabImage(widget);
    QVERIFY(HasRedNear(image, layout.x(nowMinutes)));
    QVERIFY(!HasRedNear(image, layout.x(limiterMinutes)));
    // Yellow does appear elsewhere, so the zero count in the name strip below is meaningful.
    QCOMPARE(CountPixels(image, image.rect(), IsYellow) > 0, true); // the hour grid's labels
    QCOMPARE(CountPixels(image, wednesdayName, IsYellow), 0);

    // The active slot is set before the time, and after that the limiter's time is honoured.
    widget->SetActiveTimeslot(2, 1);
    widget->SetCurrentTime(limiterMinutes);
    image = GrabImage(widget);
    QVERIFY(HasRedNear(image, layout.x(limiterMinutes)));
    QVERIFY(!HasRedNear(image, layout.x(nowMinutes)));
    QVERIFY(CountPixels(image, wednesdayName, IsYellow) > 20);
    QCOMPARE(CountPixels(image, QRect(2, layout.base(1) - 110, 30, 112), IsYellow), 0);
    // Wednesday's slot-1 segment on the baseline is yellow; slot 0's segment and Thursday's same
    // point are not.
    QVERIFY(IsYellow(image.pixel(slot1Segment)));
    QVERIFY(!IsYellow(image.pixel(layout.x(420) + 100, layout.base(2))));
    QVERIFY(!IsYellow(image.pixel(slot1Segment + QPoint(0, layout.pitch()))));
    QVERIFY(image.save(ArtifactPath("timeslots-active-limiter-time.png")));

    widget->ClearActiveTimeslot();
    image = GrabImage(widget);
    QVERIFY(HasRedNear(image,
                       layout.x(QTime::currentTime().hour() * 60 + QTime::currentTime().minute())));
    QVERIFY(!HasRedNear(image, layout.x(limiterMinutes)));
    QCOMPARE(CountPixels(image, wednesdayName, IsYellow), 0);
    QVERIFY(!IsYellow(image.pixel(slot1Segment)));

    // No current day: nothing is marked, but the limiter's clock still rules.
    widget->SetActiveTimeslot(7, 0);
    widget->SetCurrentTime(limiterMinutes);
    image = GrabImage(widget);
    QVERIFY(HasRedNear(image, layout.x(limiterMinutes)));
    for (int d = 0; d < 7; ++d)
        QCOMPARE(CountPixels(image, QRect(2, layout.base(d) - 110, 30, 112), IsYellow), 0);
}

namespace
{
QList<QAbstractEventDispatcher::TimerInfo> Timers(QObject* Object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(Object);
}

void SendTimer(QObject* Object, int Id)
{
    // Sent directly, so the test does not wait for the real timer to expire.
    QTimerEvent event(Id);
    QCoreApplication::sendEvent(Object, &event);
}
} // namespace

void TestTimeslotsWidget::minuteTick()
{
    // One timer up to the next full minute...
    auto timers = Timers(widget);
    QCOMPARE(timers.size(), 1);
    // Whole seconds up to the next minute, at most 60 000 ms.
    QVERIFY(timers[0].interval > 0 && timers[0].interval <= 60000);
    QCOMPARE(timers[0].interval % 1000, 0);
    QCOMPARE(timers[0].timerType, Qt::PreciseTimer); // a coarse one may fire before the minute
    const int firstId = timers[0].timerId;

    // ...whose expiry starts the 60-second timer; a stranger timer changes nothing.
    SendTimer(widget, firstId + 1000);
    QCOMPARE(Timers(widget).size(), 1);
    SendTimer(widget, firstId);
    timers = Timers(widget);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers[0].interval, 60000);
    QCOMPARE(timers[0].timerType, Qt::PreciseTimer);
    const int minuteId = timers[0].timerId;

    // While the limiter supplies the time the tick leaves the marker alone.
    const int nowMinutes = QTime::currentTime().hour() * 60 + QTime::currentTime().minute();
    // 500 minutes ahead of the PC clock.
    const int limiterMinutes = (nowMinutes + 500) % 1440;
    widget->SetActiveTimeslot(0, 0);
    widget->SetCurrentTime(limiterMinutes);
    SendTimer(widget, minuteId);
    QVERIFY(HasRedNear(GrabImage(widget), layout.x(limiterMinutes)));
    QCOMPARE(Timers(widget).size(), 1);
}

void TestTimeslotsWidget::narrowSegmentsTurnLabels()
{
    const int day = 3;
    widget->SetTimeslot(day, 0, 420, 25); // 15 pixels wide, low in the row: label above
    widget->SetTimeslot(day, 1, 435, 0); // 15 pixels wide, high in the row: label below
    widget->SetTimeslot(day, 2, 450, 31);
    widget->SetActiveTimeslot(7, 0); // keep the red time marker at 00:00, out of the way
    widget->SetCurrentTime(0);
    Move(*widget, layout.line(day, 450, 31) + QPoint(200, 0)); // hover the mute line
    const QImage image = GrabImage(widget);
    const QColor green("#00aa00");
    auto isGreen = [&](QRgb c) { return SameColour(c, green, 30); };

    // The level-25 line is at base - 18 and the level-0 line at base - 93.
    const int low = layout.lineY(day, 25);
    // Areas 13 wide and 30 tall beside each 15-pixel segment fit a turned label, which stands tall
    // and narrow.
    const QRect aboveLow(layout.x(420) + 1, low - 35, 13, 30);
    const QRect belowLow(layout.x(420) + 1, low + 6, 13, 30);
    QVERIFY(CountPixels(image, aboveLow, isGreen) > 10);
    QCOMPARE(CountPixels(image, belowLow, isGreen), 0);

    const int high = layout.lineY(day, 0);
    const QRect aboveHigh(layout.x(435) + 1, high - 35, 13, 30);
    const QRect belowHigh(layout.x(435) + 1, high + 6, 13, 30);
    QVERIFY(CountPixels(image, belowHigh, isGreen) > 10);
    QCOMPARE(CountPixels(image, aboveHigh, isGreen), 0);

    QVERIFY(image.save(ArtifactPath("timeslots-narrow-segments-hovered-mute.png")));
    // The hovered mute line is white, its label upright above it.
    const QRect muteLabel(layout.x(450), layout.base(day) - 16, layout.x(1440) - layout.x(450), 12);
    QVERIFY(CountPixels(image, muteLabel, [](QRgb c) { return SameColour(c, Qt::white, 30); })
            > 10);
    QCOMPARE(CountPixels(image, muteLabel, [](QRgb c) { return SameColour(c, Qt::red, 30); }), 0);

    // Pressed mute line: dark red.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier,
                      layout.line(day, 450, 31) + QPoint(200, 0));
    const QImage pressed = GrabImage(widget);
    QVERIFY(CountPixels(pressed, muteLabel, [](QRgb c) { return SameColour(c, Qt::darkRed, 30); })
            > 10);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier,
                        layout.line(day, 450, 31) + QPoint(200, 0));
}

void TestTimeslotsWidget::geometry_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("firstBase");
    QTest::addColumn<int>("pitch");
    // At 1000 high: base 182, pitch 127; at 1200 high: base 211, pitch 156.
    QTest::newRow("minimum height") << 1000 << 182 << 127;
    QTest::newRow("taller") << 1200 << 211 << 156;
}

void TestTimeslotsWidget::geometry()
{
    QFETCH(int, height);
    QFETCH(int, firstBase);
    QFETCH(int, pitch);
    Show(1500, height);
    QCOMPARE(layout.base(0), firstBase);
    QCOMPARE(layout.pitch(), pitch);

    const QImage image = GrabImage(widget);
    const QColor blue("#006df0");
    for (int d = 0; d < 7; ++d)
    {
        // Rows lie exactly one pitch apart.
        const int y = firstBase + d * pitch;
        QVERIFY2(SameColour(image.pixel(layout.x(600), y), blue, 20),
                 qPrintable(QString::number(d)));
        // Four pixels above or below is no longer blue: the baseline is thin.
        QVERIFY(!SameColour(image.pixel(layout.x(600), y - 4), blue, 60));
        QVERIFY(!SameColour(image.pixel(layout.x(600), y + 4), blue, 60));
        // The row's markers answer where the layout puts them.
        Drag(*widget, layout.marker(d, 420), {layout.marker(d, 420) + QPoint(-60 * d, 0)});
        QCOMPARE(Minutes(*widget, d, 0), 420 - 60 * d);
    }
}

void TestTimeslotsWidget::disabledIsDimmed()
{
    const QPoint onBase(layout.x(600), layout.base(0));
    QVERIFY(SameColour(GrabImage(widget).pixel(onBase), QColor("#006df0"), 20));
    widget->setEnabled(false);
    const QImage image = GrabImage(widget);
    // Black at alpha 100 over the blue line.
    QVERIFY(SameColour(image.pixel(onBase), QColor(0, 109 * 155 / 255, 240 * 155 / 255), 20));
    QVERIFY(image.save(ArtifactPath("timeslots-disabled.png")));
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, layout.marker(0, 420));
    Move(*widget, layout.marker(0, 420) + QPoint(-100, 0), Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, layout.marker(0, 420));
    // A disabled widget ignores the press and the drag.
    QCOMPARE(Minutes(*widget, 0, 0), 420);
}

LIMITER_WIDGET_TEST_MAIN(TestTimeslotsWidget)
#include "tst_timeslotswidget.moc"
