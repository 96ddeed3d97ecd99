/*
 * Qt Test checks for the limiter front panel widget: its form tree, grid cells, fixed sizes,
 * fonts, colours, mode switching, value setters, lamp bits, clock and captions, plus the lock
 * panel variant. Each test function works on a fresh panel that init builds, shows and waits for,
 * and that cleanup deletes. The helpers in the anonymous namespace find widgets by object name,
 * read meter internals and decide whether a lamp is lit from grabbed pixels. Levels reach the
 * panel as 16-bit words holding signed tenths of a dB, built by Word. Some tests also save
 * pictures through SaveArtifact.
 */
#include "widgets/frontpanelzprlimiterwidget.h"
#include "widgets/frontpanelzprlockwidget.h"
#include "widgets/led.h"
#include "widgets/rotatelabel.h"
#include "widgets/vumeter.h"

#include "tests/support/widgettestsupport.h"

#include <QFrame>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QtTest>

#include <qwt_thermo.h>

namespace
{
// findChild searches all descendants, not only direct children. A missing name calls qFatal, which
// ends the whole test run and prints the name, instead of failing one check.
template <class T>
T* Child(QWidget& Panel, const char* Name)
{
    T* pChild = Panel.findChild<T*>(QLatin1String(Name));
    if (!pChild)
        qFatal("no %s", Name);
    return pChild;
}

QwtThermo* Thermo(QWidget& Panel, const char* Meter)
{
    // Takes the first QwtThermo that findChild finds under the named meter. The result is used
    // without a null check, so every caller assumes the meter holds one.
    return Child<CVuMeter>(Panel, Meter)->findChild<QwtThermo*>();
}

QString Caption(QWidget& Panel, const char* Meter)
{
    // Reads the first QLabel found inside the meter, which serves as its caption. The reduction
    // meter's caption is expected to be empty.
    return Child<CVuMeter>(Panel, Meter)->findChild<QLabel*>()->text();
}

QString Text(QWidget& Panel, const char* Label)
{
    return Child<QLabel>(Panel, Label)->text();
}

// Hidden by itself or by a hidden frame around it.
bool Shown(QWidget& Panel, const char* Name)
{
    // isVisibleTo(&Panel) looks only at hidden flags between the widget and the panel. The answer
    // therefore does not depend on whether the panel window itself is on screen.
    return Child<QWidget>(Panel, Name)->isVisibleTo(&Panel);
}

// A lamp's rim shows its colour in full when lit and at half brightness when not.
bool Lit(QWidget& Panel, const char* Lamp)
{
    // The lamp's own colour comes from its palette's Text role, the same role lampColoursAndSize
    // checks against the style-sheet names.
    CLed* pLamp = Child<CLed>(Panel, Lamp);
    const QColor colour = pLamp->palette().color(QPalette::Text);
    // Samples one rim pixel of the rendered lamp, inside the 20x20 size the lamps are expected to
    // have. SameColour comes from the test support code.
    const QColor rim = GrabImage(pLamp).pixelColor(9, 17);
    if (SameColour(rim, colour))
        return true;
    // Any colour other than full or darker(200) means the pixel is not on the rim or the lamp
    // draws differently. The run is stopped, not reported as unlit.
    if (!SameColour(rim, colour.darker(200)))
        qFatal("%s: rim in neither lit nor unlit colour", Lamp);
    return false;
}

// The seven lamps driven by SetStatusLeds. The order only matters for reading failure output.
const char* const statusLamps[] = {"ledReduction", "ledBypass",   "ledDetect", "ledSanction",
                                   "ledWarning",   "ledOverload", "ledLevelOk"};
// Index i here matches bit i of litMask in timeslotLeds, so the order is ledTS1, ledTS2, ledTS3.
const char* const timeslotLamps[] = {"ledTS1", "ledTS2", "ledTS3"};

// Converts signed tenths to the 16-bit two's-complement word the setters take. For example, -65
// becomes 0xFFBF and -32768 becomes 0x8000. Only values within qint16 range keep their meaning.
quint16 Word(int Tenths)
{
    return static_cast<quint16>(static_cast<qint16>(Tenths));
}

} // namespace

// QtTest runs the private slots as test functions in declaration order. Each foo_data slot
// supplies the rows that foo fetches with QFETCH.
class TestFrontPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formTree_data();
    void formTree();
    void gridCells_data();
    void gridCells();
    void formProperties();
    void styledFonts();
    void lampColoursAndSize();
    void afterConstruction();
    void levelMode();
    void levelSetters_data();
    void levelSetters();
    void settersOfTheOtherMode_data();
    void settersOfTheOtherMode();
    void reductionVisible();
    void normalModeSwapsReductionBrushes();
    void reduction_data();
    void reduction();
    void statusLeds_data();
    void statusLeds();
    void timeslotLeds_data();
    void timeslotLeds();
    void clock_data();
    void clock();
    void modelText();
    void lockPanel();
    void pictures();
    void captionsFit_data();
    void captionsFit();

private:
    // Owned by the fixture; it is created in init and deleted in cleanup.
    CFrontPanelZprLimiterWidget* panel = nullptr;
};

void TestFrontPanel::init()
{
    // The panel has no parent, so it becomes a top-level window.
    panel = new CFrontPanelZprLimiterWidget;
    panel->show();
    // Waiting for exposure makes layouts take effect before any checks. Grabs then show rendered
    // pixels, and visibility checks see the shown state.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
}

void TestFrontPanel::cleanup()
{
    delete panel;
    panel = nullptr;
}

void TestFrontPanel::formTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");
    // An empty text for rows that are not labels; formTree only compares text for QLabels.
    const QString none;
    // One row a widget of the form, kept one line each.
    // clang-format off
    QTest::newRow("frameFrontPanel") << "frameFrontPanel" << "QFrame" << "CFrontPanelZprLimiterWidget" << none;
    QTest::newRow("labelFrontcovertextLimiter") << "labelFrontcovertextLimiter" << "QLabel" << "frameFrontPanel" << "LIMITER";
    QTest::newRow("labelFrontcovertextLimiterModel") << "labelFrontcovertextLimiterModel" << "QLabel" << "frameFrontPanel" << "ZPR-";
    QTest::newRow("frameDisplay") << "frameDisplay" << "QFrame" << "frameFrontPanel" << none;
    QTest::newRow("widgetVuLeft") << "widgetVuLeft" << "CVuMeter" << "frameFrontPanel" << none;
    QTest::newRow("widgetVuRight") << "widgetVuRight" << "CVuMeter" << "frameFrontPanel" << none;
    QTest::newRow("widgetVuReduction") << "widgetVuReduction" << "CVuMeter" << "frameFrontPanel" << none;
    QTest::newRow("labelCurrentReduction") << "labelCurrentReduction" << "QLabel" << "frameFrontPanel" << "00dB";
    QTest::newRow("labelReduction") << "labelReduction" << "QLabel" << "frameFrontPanel" << "Reduction";
    QTest::newRow("labelTimeslot") << "labelTimeslot" << "CRotateLabel" << "frameDisplay" << none;
    QTest::newRow("ledTS1") << "ledTS1" << "CLed" << "frameDisplay" << none;
    QTest::newRow("label_7") << "label_7" << "QLabel" << "frameDisplay" << "1";
    QTest::newRow("label_9") << "label_9" << "QLabel" << "frameDisplay" << "3";
    QTest::newRow("lcdNumberClock") << "lcdNumberClock" << "QLCDNumber" << "frameDisplay" << none;
    QTest::newRow("ledOverload") << "ledOverload" << "CLed" << "frameOverload" << none;
    QTest::newRow("labelOverload") << "labelOverload" << "QLabel" << "frameOverload" << "Overload";
    QTest::newRow("labelReduction_2") << "labelReduction_2" << "QLabel" << "frameOverload" << "Reduction";
    QTest::newRow("labelDetect") << "labelDetect" << "QLabel" << "frameOverload" << "Detect";
    QTest::newRow("ledSanction") << "ledSanction" << "CLed" << "frameSanction" << none;
    QTest::newRow("labelSanction") << "labelSanction" << "QLabel" << "frameSanction" << "Sanction";
    QTest::newRow("labelWarning") << "labelWarning" << "QLabel" << "frameSanction" << "Warning";
    QTest::newRow("ledLevelOk") << "ledLevelOk" << "CLed" << "frameSanction" << none;
    QTest::newRow("labelLevelOk") << "labelLevelOk" << "QLabel" << "frameSanction" << "Level OK";
    QTest::newRow("ledBypass") << "ledBypass" << "CLed" << "frameDisplay" << none;
    QTest::newRow("labelBypass") << "labelBypass" << "QLabel" << "frameDisplay" << "Bypass";
    // clang-format on
}

void TestFrontPanel::formTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    // Finds a widget by object name anywhere under the panel. The test then checks its class, its
    // direct parent widget and, for labels, its text.
    QWidget* pWidget = panel->findChild<QWidget*>(name);
    QVERIFY(pWidget);
    // The meter has no meta-object of its own.
    if (className == QLatin1String("CVuMeter"))
        QVERIFY(dynamic_cast<CVuMeter*>(pWidget));
    else
        QCOMPARE(QString::fromLatin1(pWidget->metaObject()->className()), className);
    // Compares the parent widget, not the layout, so a widget moved into another frame fails even
    // if the grid cell looks the same.
    QCOMPARE(pWidget->parentWidget()->objectName(), parentName);
    // Lamps are left out of the text check even where qobject_cast to QLabel succeeds, since their
    // rows carry no text.
    if (QLabel* pLabel = qobject_cast<QLabel*>(pWidget); pLabel && !qobject_cast<CLed*>(pWidget))
        QCOMPARE(pLabel->text(), text);
}

void TestFrontPanel::gridCells_data()
{
    QTest::addColumn<QString>("layout");
    // The name column holds either an object name or a spacer marker.
    QTest::addColumn<QString>("name"); // "|" or "-": a vertical or horizontal spacer
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowSpan");
    // Each row is named after its layout and cell, for example "gridLayout_10 0,2", so that
    // failures point at the cell.
    const auto row = [](const char* Layout, const char* Name, int Row, int Column, int Span) {
        QTest::addRow("%s %d,%d", Layout, Row, Column)
            << QString::fromLatin1(Layout) << QString::fromLatin1(Name) << Row << Column << Span;
    };
    row("gridLayout_10", "labelFrontcovertextLimiter", 0, 0, 1);
    row("gridLayout_10", "labelFrontcovertextLimiterModel", 1, 0, 1);
    row("gridLayout_10", "frameDisplay", 0, 1, 1);
    // The spacers before both groups of meters span the two rows of gridLayout_10.
    row("gridLayout_10", "-", 0, 2, 2);
    row("gridLayout_10", "widgetVuLeft", 0, 3, 2);
    row("gridLayout_10", "widgetVuRight", 0, 4, 2);
    row("gridLayout_10", "-", 0, 5, 2);
    row("gridLayout_10", "widgetVuReduction", 0, 6, 2);
    row("gridLayout_10", "labelCurrentReduction", 0, 7, 1);
    row("gridLayout_10", "labelReduction", 1, 7, 1);
    row("gridLayoutTimeslots", "|", 0, 1, 1);
    row("gridLayoutTimeslots", "labelTimeslot", 2, 0, 3);
    row("gridLayoutTimeslots", "ledTS1", 2, 1, 1);
    row("gridLayoutTimeslots", "ledTS2", 3, 1, 1);
    row("gridLayoutTimeslots", "ledTS3", 4, 1, 1);
    row("gridLayoutTimeslots", "label_7", 2, 2, 1);
    row("gridLayoutTimeslots", "label_8", 3, 2, 1);
    row("gridLayoutTimeslots", "label_9", 4, 2, 1);
    row("gridLayout_frameOverload", "|", 0, 0, 1);
    row("gridLayout_frameOverload", "ledOverload", 1, 0, 1);
    row("gridLayout_frameOverload", "labelOverload", 1, 1, 1);
    row("gridLayout_frameOverload", "ledReduction", 2, 0, 1);
    row("gridLayout_frameOverload", "labelReduction_2", 2, 1, 1);
    row("gridLayout_frameOverload", "ledDetect", 3, 0, 1);
    row("gridLayout_frameOverload", "labelDetect", 3, 1, 1);
    row("gridLayout_frameSanction", "|", 0, 0, 1);
    row("gridLayout_frameSanction", "ledSanction", 1, 0, 1);
    row("gridLayout_frameSanction", "labelSanction", 1, 1, 1);
    row("gridLayout_frameSanction", "ledWarning", 2, 0, 1);
    row("gridLayout_frameSanction", "labelWarning", 2, 1, 1);
    row("gridLayout_frameSanction", "ledLevelOk", 3, 0, 1);
    row("gridLayout_frameSanction", "labelLevelOk", 3, 1, 1);
    row("gridLayout_4", "|", 0, 0, 1);
    row("gridLayout_4", "ledBypass", 1, 0, 1);
    row("gridLayout_4", "labelBypass", 1, 1, 1);
}

void TestFrontPanel::gridCells()
{
    QFETCH(QString, layout);
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, rowSpan);
    QGridLayout* pGrid = panel->findChild<QGridLayout*>(layout);
    QVERIFY(pGrid);
    // itemAtPosition also returns an item that merely covers the cell through a span.
    // getItemPosition below makes sure the item starts exactly at the expected row and column.
    QLayoutItem* pItem = pGrid->itemAtPosition(row, column);
    QVERIFY(pItem);
    const int index = pGrid->indexOf(pItem);
    int r, c, rs, cs;
    pGrid->getItemPosition(index, &r, &c, &rs, &cs);
    // The column and row are packed into a QPoint so that a mismatch prints both at once.
    QCOMPARE(QPoint(c, r), QPoint(column, row));
    QCOMPARE(rs, rowSpan);
    // Every cell listed here spans a single column; only the row span varies.
    QCOMPARE(cs, 1);
    if (name == QLatin1String("|") || name == QLatin1String("-"))
    {
        QSpacerItem* pSpacer = pItem->spacerItem();
        QVERIFY(pSpacer);
        const bool vertical = name == QLatin1String("|");
        QCOMPARE(vertical ? pSpacer->sizePolicy().verticalPolicy()
                          : pSpacer->sizePolicy().horizontalPolicy(),
                 QSizePolicy::Expanding);
        // Horizontal spacers must also keep a 0x20 size hint. The size of vertical spacers is not
        // checked.
        if (!vertical)
            QCOMPARE(pSpacer->sizeHint(), QSize(0, 20));
    }
    else
    {
        QVERIFY(pItem->widget());
        QCOMPARE(pItem->widget()->objectName(), name);
    }
}

void TestFrontPanel::formProperties()
{
    QFrame* pPanelFrame = Child<QFrame>(*panel, "frameFrontPanel");
    QCOMPARE(pPanelFrame->minimumSize(), QSize(0, 120));
    // 16777215 is Qt's QWIDGETSIZE_MAX, so the panel frame is fixed at 120 px only in height,
    // while the display frame is fixed in both directions.
    QCOMPARE(pPanelFrame->maximumSize(), QSize(16777215, 120));
    QFrame* pDisplay = Child<QFrame>(*panel, "frameDisplay");
    QCOMPARE(pDisplay->minimumSize(), QSize(480, 95));
    QCOMPARE(pDisplay->maximumSize(), QSize(480, 95));
    for (QFrame* pFrame : {pPanelFrame, pDisplay})
    {
        QCOMPARE(pFrame->frameShape(), QFrame::StyledPanel);
        QCOMPARE(pFrame->frameShadow(), QFrame::Raised);
    }
    // The panel's own layout and the two lamp-group grids must have zero margins. findChild
    // results are dereferenced directly here.
    QCOMPARE(panel->layout()->contentsMargins(), QMargins());
    for (const char* grid : {"gridLayout_frameOverload", "gridLayout_frameSanction"})
        QCOMPARE(panel->findChild<QGridLayout*>(QLatin1String(grid))->contentsMargins(),
                 QMargins());

    QCOMPARE(Child<QLabel>(*panel, "labelFrontcovertextLimiter")->minimumWidth(), 220);
    QCOMPARE(Child<QLabel>(*panel, "labelFrontcovertextLimiter")->alignment(), Qt::AlignCenter);
    QCOMPARE(Child<QLabel>(*panel, "labelFrontcovertextLimiterModel")->alignment(),
             Qt::AlignCenter);
    QCOMPARE(Child<QLabel>(*panel, "labelReduction")->alignment(), Qt::AlignCenter);
    QCOMPARE(Child<QLabel>(*panel, "labelCurrentReduction")->alignment(),
             Qt::AlignRight | Qt::AlignVCenter);
    // The meters and the timeslot label are only bounded on one side; their other dimension comes
    // from the layout.
    for (const char* meter : {"widgetVuLeft", "widgetVuRight", "widgetVuReduction"})
        QCOMPARE(Child<QWidget>(*panel, meter)->minimumWidth(), 20);
    QCOMPARE(Child<QWidget>(*panel, "labelTimeslot")->maximumWidth(), 12);

    QLCDNumber* pClock = Child<QLCDNumber>(*panel, "lcdNumberClock");
    QCOMPARE(pClock->minimumWidth(), 100);
    QCOMPARE(pClock->frameShape(), QFrame::NoFrame);
    // Yellow segments on grey.
    QCOMPARE(pClock->palette().color(QPalette::WindowText), QColor("yellow"));
    // The corner pixel lies clear of the digit segments, so it shows the background colour.
    QCOMPARE(GrabImage(pClock).pixelColor(2, 2), QColor("gray"));
}

void TestFrontPanel::styledFonts()
{
    // The expected style-sheet fonts for each label. All of them must be Arial and bold, with a
    // different point size each.
    const struct
    {
        const char* label;
        int points;
    } labels[] = {{"labelFrontcovertextLimiter", 36},
                  {"labelFrontcovertextLimiterModel", 14},
                  {"labelCurrentReduction", 18}};
    for (const auto& l : labels)
    {
        // The font is read back from the widget after the style sheet is applied, not from the
        // form file.
        const QFont font = Child<QLabel>(*panel, l.label)->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pointSize(), l.points);
        QVERIFY2(font.bold(), l.label);
    }
    QCOMPARE(Child<QLabel>(*panel, "labelCurrentReduction")->palette().color(QPalette::WindowText),
             QColor("red"));
    // The panel's face: a grey gradient, lighter at the top.
    QFrame* pFace = Child<QFrame>(*panel, "frameFrontPanel");
    const QImage face = GrabImage(pFace);
    // Samples the middle column 8 px in from the top and bottom edges, away from the border.
    const QColor top = face.pixelColor(face.width() / 2, 8);
    const QColor bottom = face.pixelColor(face.width() / 2, face.height() - 8);
    QVERIFY(top.lightness() > bottom.lightness());
    // Row 0 lies inside the border, so it shows the border colour, not the gradient.
    QCOMPARE(face.pixelColor(face.width() / 2, 0), QColor("grey")); // the 3 px border
}

void TestFrontPanel::lampColoursAndSize()
{
    const struct
    {
        const char* lamp;
        const char* colour; // style-sheet colour names
    } lamps[] = {{"ledDetect", "green"}, {"ledLevelOk", "green"},    {"ledOverload", "red"},
                 {"ledSanction", "red"}, {"ledTS1", "yellow"},       {"ledTS2", "yellow"},
                 {"ledTS3", "yellow"},   {"ledReduction", "yellow"}, {"ledWarning", "yellow"},
                 {"ledBypass", "yellow"}};
    panel->SetLevelMode(); // every lamp shown
    for (const auto& l : lamps)
    {
        CLed* pLamp = Child<CLed>(*panel, l.lamp);
        // Lit later relies on this palette colour to recognise the lit and unlit rim.
        QCOMPARE(pLamp->palette().color(QPalette::Text), QColor(l.colour));
        QCOMPARE(pLamp->size(), QSize(20, 20));
    }
}

void TestFrontPanel::afterConstruction()
{
    // Checks the state the constructor leaves behind, without calling any setter.
    QCOMPARE(panel->objectName(), QStringLiteral("CFrontPanelZprLimiterWidget"));
    QCOMPARE(Child<QFrame>(*panel, "frameDisplay")->size(), QSize(480, 95));
    QCOMPARE(Child<QFrame>(*panel, "frameFrontPanel")->height(), 120);
    // CRotateLabel exposes its text through Text() rather than QLabel::text().
    QCOMPARE(Child<CRotateLabel>(*panel, "labelTimeslot")->width(), 12);
    QCOMPARE(Child<CRotateLabel>(*panel, "labelTimeslot")->Text(), QStringLiteral("Timeslot"));
    QVERIFY(Shown(*panel, "frameOverload"));
    QVERIFY(!Shown(*panel, "ledLevelOk"));
    QVERIFY(!Shown(*panel, "labelLevelOk"));
    QVERIFY(!Shown(*panel, "widgetVuReduction"));
    QVERIFY(!Shown(*panel, "labelCurrentReduction"));
    QVERIFY(!Shown(*panel, "labelReduction"));
    QCOMPARE(Text(*panel, "labelCurrentReduction"), QStringLiteral("00dB"));
    QCOMPARE(Text(*panel, "labelFrontcovertextLimiterModel"), QStringLiteral("ZPR-"));
    QCOMPARE(Caption(*panel, "widgetVuLeft"), QStringLiteral("Left [dB]"));
    QCOMPARE(Caption(*panel, "widgetVuRight"), QStringLiteral("Right [dB]"));
    // The reduction meter carries no caption; labelReduction under it serves that purpose.
    QCOMPARE(Caption(*panel, "widgetVuReduction"), QString());
    for (const char* meter : {"widgetVuLeft", "widgetVuRight", "widgetVuReduction"})
    {
        QCOMPARE(Thermo(*panel, meter)->lowerBound(), -40.0);
        QCOMPARE(Thermo(*panel, meter)->upperBound(), 20.0);
        QCOMPARE(Thermo(*panel, meter)->alarmLevel(), 0.0);
        // Every meter starts at its lower bound of -40 with alarm level 0.
        QCOMPARE(Thermo(*panel, meter)->value(), -40.0);
    }
    // Entering normal mode once exchanged the reduction meter's colours.
    QCOMPARE(Thermo(*panel, "widgetVuReduction")->fillBrush(), QBrush(Qt::red));
    QCOMPARE(Thermo(*panel, "widgetVuReduction")->alarmBrush(), QBrush(Qt::green));
    // The left meter keeps the default green fill, which shows that only the reduction meter had
    // its brushes exchanged.
    QCOMPARE(Thermo(*panel, "widgetVuLeft")->fillBrush(), QBrush(Qt::green));
    // QVERIFY2 adds the lamp name to the failure message.
    for (const char* lamp : statusLamps)
        QVERIFY2(!Lit(*panel, lamp), lamp);
    for (const char* lamp : timeslotLamps)
        QVERIFY2(!Lit(*panel, lamp), lamp);
}

void TestFrontPanel::levelMode()
{
    panel->SetLevelMode();
    // Level mode hides the whole overload frame and shows the level-ok lamp and its label instead.
    // The reduction widgets stay hidden.
    QVERIFY(!Shown(*panel, "frameOverload"));
    QVERIFY(!Shown(*panel, "ledOverload"));
    QVERIFY(Shown(*panel, "ledLevelOk"));
    QVERIFY(Shown(*panel, "labelLevelOk"));
    QVERIFY(!Shown(*panel, "widgetVuReduction"));
    QVERIFY(!Shown(*panel, "labelCurrentReduction"));
    QVERIFY(!Shown(*panel, "labelReduction"));
    QCOMPARE(Caption(*panel, "widgetVuLeft"), QStringLiteral("Level [dB]"));
    QCOMPARE(Caption(*panel, "widgetVuRight"), QStringLiteral("Fast [dB]"));
    for (const char* meter : {"widgetVuLeft", "widgetVuRight"})
    {
        // In level mode the two meters show a 60 to 120 dB range instead of -40 to 20.
        QCOMPARE(Thermo(*panel, meter)->lowerBound(), 60.0);
        QCOMPARE(Thermo(*panel, meter)->upperBound(), 120.0);
        QCOMPARE(Thermo(*panel, meter)->alarmLevel(), 0.0); // kept from normal mode
    }

    // 1005 tenths gives 100.5 dB, and this alarm level is applied to both level meters.
    panel->SetAlarmLevel(Word(1005));
    QCOMPARE(Thermo(*panel, "widgetVuLeft")->alarmLevel(), 100.5);
    QCOMPARE(Thermo(*panel, "widgetVuRight")->alarmLevel(), 100.5);
    // 853 becomes 85.3 on the left meter and 912 becomes 91.2 on the right, both within the 60 to
    // 120 range.
    panel->SetLevel(Word(853));
    panel->SetFastLevel(Word(912));
    QCOMPARE(Thermo(*panel, "widgetVuLeft")->value(), 85.3);
    QCOMPARE(Thermo(*panel, "widgetVuRight")->value(), 91.2);

    // Back in normal mode the meters take their range and alarm level again.
    panel->SetNormalMode();
    QVERIFY(Shown(*panel, "frameOverload"));
    QVERIFY(!Shown(*panel, "ledLevelOk"));
    QCOMPARE(Caption(*panel, "widgetVuLeft"), QStringLiteral("Left [dB]"));
    QCOMPARE(Thermo(*panel, "widgetVuLeft")->lowerBound(), -40.0);
    QCOMPARE(Thermo(*panel, "widgetVuRight")->alarmLevel(), 0.0);
}

void TestFrontPanel::levelSetters_data()
{
    QTest::addColumn<bool>("levelMode");
    // Setter codes follow the numbering in settersOfTheOtherMode; 2 and 5 are not used here.
    QTest::addColumn<int>("setter");
    QTest::addColumn<QString>("meter");
    QTest::newRow("normal mode, SetLeftLevel") << false << 0 << "widgetVuLeft";
    QTest::newRow("normal mode, SetRightLevel") << false << 1 << "widgetVuRight";
    QTest::newRow("level mode, SetLevel") << true << 3 << "widgetVuLeft";
    QTest::newRow("level mode, SetFastLevel") << true << 4 << "widgetVuRight";
}

void TestFrontPanel::levelSetters()
{
    QFETCH(bool, levelMode);
    QFETCH(int, setter);
    QFETCH(QString, meter);
    if (levelMode)
        panel->SetLevelMode();
    const char* const meters[] = {"widgetVuLeft", "widgetVuRight", "widgetVuReduction"};
    // A snapshot of all three meters, so that the test can prove that only the targeted meter
    // changed.
    double before[3];
    for (int m = 0; m < 3; ++m)
        before[m] = Thermo(*panel, meters[m])->value();

    // Signed tenths: -65 is -6.5 dB, 1043 is 104.3 dB.
    const int tenths = levelMode ? 1043 : -65;
    // There is no default case. An unknown code would set nothing, and the check below would then
    // fail for the targeted meter.
    switch (setter)
    {
        case 0: panel->SetLeftLevel(Word(tenths)); break;
        case 1: panel->SetRightLevel(Word(tenths)); break;
        case 3: panel->SetLevel(Word(tenths)); break;
        case 4: panel->SetFastLevel(Word(tenths)); break;
    }
    for (int m = 0; m < 3; ++m)
    {
        // Only the meter named by the row must show tenths / 10.0. For example, row 3 expects
        // 104.3 on widgetVuLeft, while the others keep their earlier values.
        const double expected = meter == QLatin1String(meters[m]) ? tenths / 10.0 : before[m];
        QCOMPARE(Thermo(*panel, meters[m])->value(), expected);
    }
}

void TestFrontPanel::settersOfTheOtherMode_data()
{
    QTest::addColumn<bool>("levelMode");
    QTest::addColumn<int>("setter");
    // Setters 0 to 2 belong to normal mode, 3 to 5 to level mode.
    QTest::newRow("level mode, SetLeftLevel") << true << 0;
    QTest::newRow("level mode, SetRightLevel") << true << 1;
    QTest::newRow("level mode, SetReduction") << true << 2;
    QTest::newRow("normal mode, SetLevel") << false << 3;
    QTest::newRow("normal mode, SetFastLevel") << false << 4;
    QTest::newRow("normal mode, SetAlarmLevel") << false << 5;
}

void TestFrontPanel::settersOfTheOtherMode()
{
    QFETCH(bool, levelMode);
    QFETCH(int, setter);
    // Makes the reduction widgets visible in normal mode, and in level mode the setting is only
    // stored.
    panel->SetReductionVisible(true);
    if (levelMode)
        panel->SetLevelMode();

    const char* const meters[] = {"widgetVuLeft", "widgetVuRight", "widgetVuReduction"};
    // Values and alarm levels are both captured, because SetAlarmLevel changes alarm levels rather
    // than values.
    double values[3], alarms[3];
    for (int m = 0; m < 3; ++m)
    {
        values[m] = Thermo(*panel, meters[m])->value();
        alarms[m] = Thermo(*panel, meters[m])->alarmLevel();
    }
    const QString reductionText = Text(*panel, "labelCurrentReduction");

    // -12.3 dB, a value that would be shown if the setter were not ignored in the wrong mode.
    const quint16 data = Word(-123);
    switch (setter)
    {
        case 0: panel->SetLeftLevel(data); break;
        case 1: panel->SetRightLevel(data); break;
        case 2: panel->SetReduction(data); break;
        case 3: panel->SetLevel(data); break;
        case 4: panel->SetFastLevel(data); break;
        case 5: panel->SetAlarmLevel(data); break;
    }

    // A setter of the other mode must leave every meter's value and alarm level, and the reduction
    // text, untouched.
    for (int m = 0; m < 3; ++m)
    {
        QCOMPARE(Thermo(*panel, meters[m])->value(), values[m]);
        QCOMPARE(Thermo(*panel, meters[m])->alarmLevel(), alarms[m]);
    }
    QCOMPARE(Text(*panel, "labelCurrentReduction"), reductionText);
}

void TestFrontPanel::reductionVisible()
{
    panel->SetLevelMode();
    // Visibility is tested through Shown, so the result reflects each widget's own hidden flag.
    panel->SetReductionVisible(true);
    // Only stored while in level mode.
    QVERIFY(!Shown(*panel, "widgetVuReduction"));
    QVERIFY(!Shown(*panel, "labelCurrentReduction"));
    // Leaving level mode applies the stored request, showing the meter together with both
    // reduction labels.
    panel->SetNormalMode();
    QVERIFY(Shown(*panel, "widgetVuReduction"));
    QVERIFY(Shown(*panel, "labelCurrentReduction"));
    QVERIFY(Shown(*panel, "labelReduction"));

    // In normal mode it takes effect at once.
    panel->SetReductionVisible(false);
    QVERIFY(!Shown(*panel, "widgetVuReduction"));
    QVERIFY(!Shown(*panel, "labelCurrentReduction"));
    QVERIFY(!Shown(*panel, "labelReduction"));
    panel->SetReductionVisible(true);
    QVERIFY(Shown(*panel, "widgetVuReduction"));
}

void TestFrontPanel::normalModeSwapsReductionBrushes()
{
    QwtThermo* pThermo = Thermo(*panel, "widgetVuReduction");
    // The brushes are captured after construction, which had already exchanged them once (see
    // afterConstruction).
    const QBrush fill = pThermo->fillBrush();
    const QBrush alarm = pThermo->alarmBrush();
    panel->SetNormalMode();
    // Each SetNormalMode call exchanges fill and alarm brushes, even when the panel is already in
    // normal mode. An even number of calls restores the original pair.
    QCOMPARE(pThermo->fillBrush(), alarm);
    QCOMPARE(pThermo->alarmBrush(), fill);
    panel->SetNormalMode();
    QCOMPARE(pThermo->fillBrush(), fill);
    QCOMPARE(pThermo->alarmBrush(), alarm);
    // Level mode leaves them alone.
    panel->SetLevelMode();
    QCOMPARE(pThermo->fillBrush(), fill);
}

void TestFrontPanel::reduction_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<double>("meter");
    QTest::addColumn<QString>("text");
    // The meter gets the signed value, while the text shows the whole-dB magnitude in at least two
    // digits. For example, -6.5 gives "06dB" and -0.5 gives "00dB".
    QTest::newRow("-65") << -65 << -6.5 << "06dB";
    QTest::newRow("-5") << -5 << -0.5 << "00dB";
    // A positive value still moves the meter to 3.0, but the text shows "00dB".
    QTest::newRow("30") << 30 << 3.0 << "00dB";
    QTest::newRow("-1005") << -1005 << -100.5 << "100dB";
    // The most negative word gives -3276.8 on the meter, far below its -40 lower bound, and this
    // is expected unclamped. The text shows "3276dB".
    QTest::newRow("-32768") << -32768 << -3276.8 << "3276dB";
}

void TestFrontPanel::reduction()
{
    QFETCH(int, tenths);
    QFETCH(double, meter);
    QFETCH(QString, text);
    // Runs whether or not the reduction widgets are shown (they are hidden here).
    panel->SetReduction(Word(tenths));
    QCOMPARE(Thermo(*panel, "widgetVuReduction")->value(), meter);
    QCOMPARE(Text(*panel, "labelCurrentReduction"), text);
}

void TestFrontPanel::statusLeds_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QStringList>("lit");
    // Bits seen in these rows: 0x01 reduction, 0x04 bypass, 0x10 detect, 0x20 sanction, 0x40
    // warning, 0x80 overload. Level OK is lit exactly when 0x20 is clear, and 0x02, 0x08 and the
    // high byte light nothing.
    QTest::newRow("0") << 0x0000 << QStringList{"ledLevelOk"};
    QTest::newRow("0x20") << 0x0020 << QStringList{"ledSanction"};
    QTest::newRow("0x0A") << 0x000A << QStringList{"ledLevelOk"};
    QTest::newRow("0x0104") << 0x0104 << QStringList{"ledBypass", "ledLevelOk"};
    QTest::newRow("0x01") << 0x0001 << QStringList{"ledReduction", "ledLevelOk"};
    QTest::newRow("0x10") << 0x0010 << QStringList{"ledDetect", "ledLevelOk"};
    QTest::newRow("0x40") << 0x0040 << QStringList{"ledWarning", "ledLevelOk"};
    QTest::newRow("0x80") << 0x0080 << QStringList{"ledOverload", "ledLevelOk"};
    // 0xFF sets 0x20, so all six bit lamps light and level OK goes dark.
    QTest::newRow("0xFF") << 0x00FF << QStringList{"ledReduction", "ledBypass",  "ledDetect",
                                                   "ledSanction",  "ledWarning", "ledOverload"};
    QTest::newRow("0xFF00") << 0xFF00 << QStringList{"ledLevelOk"};
}

void TestFrontPanel::statusLeds()
{
    QFETCH(int, word);
    QFETCH(QStringList, lit);
    // Hidden lamps take their state as well; check in both modes.
    for (bool level : {false, true})
    {
        if (level)
            panel->SetLevelMode();
        // Lighting everything first means that each lamp expected dark must really be switched off
        // by the second call, and not just left dark from the start.
        panel->SetStatusLeds(0xFFFF);
        panel->SetStatusLeds(static_cast<quint16>(word));
        for (const char* lamp : statusLamps)
            QCOMPARE(Lit(*panel, lamp), lit.contains(QLatin1String(lamp)));
        // Status words must never touch the timeslot lamps.
        for (const char* lamp : timeslotLamps)
            QVERIFY(!Lit(*panel, lamp));
    }
}

void TestFrontPanel::timeslotLeds_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("litMask"); // bit 0 ledTS1, 1 ledTS2, 2 ledTS3
    // Bits 0x20, 0x40 and 0x80 drive ledTS1, ledTS2 and ledTS3. The low five bits and the high
    // byte are ignored, so 0x1F and 0xFF00 light nothing.
    QTest::newRow("0x1F") << 0x1F << 0;
    QTest::newRow("0xE0") << 0xE0 << 7;
    QTest::newRow("0x20") << 0x20 << 1;
    QTest::newRow("0x40") << 0x40 << 2;
    QTest::newRow("0x80") << 0x80 << 4;
    QTest::newRow("0xFF00") << 0xFF00 << 0;
}

void TestFrontPanel::timeslotLeds()
{
    QFETCH(int, word);
    QFETCH(int, litMask);
    // 0xFF lights all three lamps first, so a lamp expected dark must be turned off by the word
    // under test.
    panel->SetTimeslotLeds(0xFF);
    panel->SetTimeslotLeds(static_cast<quint16>(word));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Lit(*panel, timeslotLamps[i]), bool(litMask & (1 << i)));
    for (const char* lamp : statusLamps)
        QVERIFY(!Lit(*panel, lamp));
}

void TestFrontPanel::clock_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<bool>("colon");
    QTest::addColumn<QString>("text");
    // The time is a decimal HHMM number shown as four zero-padded digits. The flag chooses a colon
    // or a space between hours and minutes, so 905 without the colon reads "09 05".
    QTest::newRow("12:34") << 1234 << true << "12:34";
    QTest::newRow("09 05") << 905 << false << "09 05";
    QTest::newRow("88:88") << 8888 << true << "88:88";
    QTest::newRow("00:00") << 0 << true << "00:00";
}

void TestFrontPanel::clock()
{
    QFETCH(int, time);
    QFETCH(bool, colon);
    QFETCH(QString, text);
    QLCDNumber* pClock = Child<QLCDNumber>(*panel, "lcdNumberClock");
    // Five digits make room for four numbers plus the separator.
    QCOMPARE(pClock->digitCount(), 5);
    panel->SetClock(static_cast<quint16>(time), colon);
    const QImage shown = GrabImage(pClock);

    // The same display given the expected text looks the same; a different text does not.
    pClock->display(QStringLiteral("77 77"));
    // This proves that a different text really changes the grab, so the equal-image check below
    // cannot pass on a blank display.
    QVERIFY(GrabImage(pClock) != shown);
    // The clock is compared by pixels: displaying the expected text directly must give the image
    // SetClock produced.
    pClock->display(text);
    QCOMPARE(GrabImage(pClock), shown);
}

void TestFrontPanel::modelText()
{
    panel->SetModelText(QStringLiteral("ZPR3TS"));
    QCOMPARE(Text(*panel, "labelFrontcovertextLimiterModel"), QStringLiteral("ZPR3TS"));
}

void TestFrontPanel::lockPanel()
{
    // The lock variant is built on the stack and checked without being shown, except for the
    // picture at the end.
    CFrontPanelZprLockWidget lock;
    QCOMPARE(lock.objectName(), QStringLiteral("CFrontPanelZprLockWidget"));
    QCOMPARE(lock.size(), QSize(1044, 120));
    // The lock panel has no level-ok lamp and no overload or sanction frames, and its style sheet
    // has no rule for the lamp. The limiter panel's style sheet does have that rule.
    QVERIFY(!lock.findChild<QWidget*>(QStringLiteral("ledLevelOk")));
    QVERIFY(!lock.findChild<QWidget*>(QStringLiteral("labelLevelOk")));
    QVERIFY(!lock.findChild<QWidget*>(QStringLiteral("frameOverload")));
    QVERIFY(!lock.findChild<QWidget*>(QStringLiteral("frameSanction")));
    QVERIFY(!lock.styleSheet().contains(QStringLiteral("#ledLevelOk")));
    QVERIFY(panel->styleSheet().contains(QStringLiteral("#ledLevelOk")));

    // In the lock panel, each lamp and its label sit in a named grid, with the lamp parented
    // directly to frameDisplay.
    const struct
    {
        const char* layout;
        const char* lamp;
        const char* label;
        const char* text;
    } groups[] = {{"gridLayout_2", "ledOverload", "label", "Overload"},
                  {"gridLayout_2", "ledReduction", "label_2", "Reduction"},
                  {"gridLayout_2", "ledDetect", "label_3", "Detect"},
                  {"gridLayout_3", "ledSanction", "label_4", "Sanction"},
                  {"gridLayout_3", "ledWarning", "label_5", "Warning"},
                  {"gridLayout_4", "ledBypass", "label_6", "Bypass"},
                  {"gridLayout_5", "ledTS1", "label_7", "1"},
                  {"gridLayout_5", "ledTS3", "label_9", "3"}};
    for (const auto& g : groups)
    {
        QGridLayout* pLayout = lock.findChild<QGridLayout*>(QLatin1String(g.layout));
        QVERIFY2(pLayout, g.layout);
        // indexOf returns -1 when the widget is not managed by that layout.
        QVERIFY2(pLayout->indexOf(Child<CLed>(lock, g.lamp)) >= 0, g.lamp);
        QLabel* pLabel = Child<QLabel>(lock, g.label);
        QVERIFY2(pLayout->indexOf(pLabel) >= 0, g.label);
        QCOMPARE(pLabel->text(), QLatin1String(g.text));
        QCOMPARE(Child<CLed>(lock, g.lamp)->parentWidget()->objectName(),
                 QStringLiteral("frameDisplay"));
    }
    // Widgets that the lock panel shares with the limiter panel, checked only for their presence.
    for (const char* name :
         {"labelFrontcovertextLimiter", "labelFrontcovertextLimiterModel", "labelCurrentReduction",
          "labelReduction", "widgetVuLeft", "widgetVuRight", "widgetVuReduction", "lcdNumberClock",
          "labelTimeslot", "ledTS2"})
        QVERIFY2(lock.findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(Child<CRotateLabel>(lock, "labelTimeslot")->Text(), QStringLiteral("Timeslot"));

    lock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lock));
    QVERIFY(SaveArtifact(&lock, QStringLiteral("frontpanelzprlock.png")));
}

void TestFrontPanel::pictures()
{
    // Wide enough for every meter's scale and caption, as in a maximised window.
    panel->SetReductionVisible(true);
    // The size hint is taken while the reduction meter is shown, which gives the widest layout.
    // That width is kept after hiding it, so all three pictures share one width.
    const int width = panel->sizeHint().width();
    panel->SetReductionVisible(false);
    panel->resize(width, 120);
    QVERIFY(SaveArtifact(panel, QStringLiteral("frontpanel-new.png")));

    panel->SetModelText(QStringLiteral("ZPR3TS"));
    panel->SetReductionVisible(true);
    panel->SetLeftLevel(Word(-32));
    panel->SetRightLevel(Word(45));
    panel->SetReduction(Word(-65));
    // 0x95 is 0x80 | 0x10 | 0x04 | 0x01. Because 0x20 is clear, level OK is also set, though it is
    // hidden in normal mode.
    panel->SetStatusLeds(0x95); // reduction, bypass, detect, overload
    // 0x40 lights ledTS2 only.
    panel->SetTimeslotLeds(0x40);
    panel->SetClock(1234, true);
    QVERIFY(SaveArtifact(panel, QStringLiteral("frontpanel-normal.png")));

    panel->SetModelText(QStringLiteral("ZPRLOCK"));
    panel->SetLevelMode();
    // A 100.0 alarm with a level of 104.3 puts the left meter above its alarm, while the fast
    // level of 95.5 stays below it.
    panel->SetAlarmLevel(Word(1000));
    panel->SetLevel(Word(1043));
    panel->SetFastLevel(Word(955));
    panel->SetStatusLeds(0x40); // warning, level ok
    // 0x20 lights ledTS1 only.
    panel->SetTimeslotLeds(0x20);
    panel->SetClock(905, false);
    QVERIFY(SaveArtifact(panel, QStringLiteral("frontpanel-level.png")));
}

void TestFrontPanel::captionsFit_data()
{
    // The rows choose the mode and which panel to check.
    QTest::addColumn<int>("mode"); // 0 normal, 1 with the reduction meter, 2 level, 3 lock panel
    QTest::newRow("normal") << 0;
    QTest::newRow("normal with reduction") << 1;
    QTest::newRow("level") << 2;
    QTest::newRow("lock panel") << 3;
}

void TestFrontPanel::captionsFit()
{
    QFETCH(int, mode);
    CFrontPanelZprLockWidget lock;
    // The lock panel is local to this test, while the fixture's panel still gets the mode settings
    // even in mode 3.
    QWidget* pPanel = mode == 3 ? static_cast<QWidget*>(&lock) : panel;
    panel->SetReductionVisible(mode == 1);
    if (mode == 2)
        panel->SetLevelMode();
    pPanel->show();
    QVERIFY(QTest::qWaitForWindowExposed(pPanel));
    // SettleLayouts and CutTexts come from the test support code. CutTexts returns a description
    // of clipped texts, and an empty result means everything fits.
    SettleLayouts();
    // At its preferred width and at the 988 pixels the window gives it at the form's size.
    for (int width : {pPanel->sizeHint().width(), 988})
    {
        pPanel->resize(width, 120);
        const QString cut = CutTexts(pPanel);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("at %1 px: %2").arg(width).arg(cut)));
    }
    // The rotated caption comes from a label outside the tree; its length runs down the height.
    auto* pRotated = Child<CRotateLabel>(*pPanel, "labelTimeslot");
    // The caption is drawn rotated, so its length in its own font must fit within the label's
    // height.
    QVERIFY(pRotated->height() >= pRotated->fontMetrics().horizontalAdvance(pRotated->Text()));
}

LIMITER_WIDGET_TEST_MAIN(TestFrontPanel)
#include "tst_frontpanelzprlimiterwidget.moc"
