#include "widgets/led.h"

#include "tests/support/widgettestsupport.h"

#include <QtTest>

namespace
{
const QColor activeText(200, 30, 30);
const QColor disabledText(30, 30, 200);
const QColor background(Qt::white);

// Inside the circle and beyond the gradient's radius: the rim, which shows the end colour.
const QPoint rimPoint(9, 17);

void SetColours(CLed& Lamp)
{
    QPalette palette = Lamp.palette();
    palette.setColor(QPalette::Active, QPalette::Text, activeText);
    palette.setColor(QPalette::Inactive, QPalette::Text, activeText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Window, background);
    Lamp.setPalette(palette);
}

QColor Rim(CLed& Lamp)
{
    return GrabImage(&Lamp).pixelColor(rimPoint);
}

bool LooksLit(CLed& Lamp)
{
    return SameColour(Rim(Lamp), activeText);
}

bool LooksUnlit(CLed& Lamp)
{
    return SameColour(Rim(Lamp), activeText.darker(200));
}
} // namespace

class TestLed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rimLitAndUnlit();
    void highlightAboveLeft();
    void onlyWidthCounts_data();
    void onlyWidthCounts();
    void toggle();
    void disabledLampDrawnUnlit();
    void disabledThroughParent();
    void flashEndsByItself();
    void eachFlashTimerFiresOnce();
    void pictures();

private:
    CLed* lamp = nullptr;
};

void TestLed::init()
{
    lamp = new CLed;
    lamp->resize(20, 20);
    SetColours(*lamp);
}

void TestLed::cleanup()
{
    delete lamp;
    lamp = nullptr;
}

void TestLed::rimLitAndUnlit()
{
    QVERIFY2(LooksUnlit(*lamp), "a new lamp is off");
    lamp->SetOn(true);
    QVERIFY(LooksLit(*lamp));
    lamp->SetOn(false);
    QVERIFY(LooksUnlit(*lamp));
}

void TestLed::highlightAboveLeft()
{
    lamp->SetOn(true);
    const QImage image = GrabImage(lamp);
    // The gradient's centre (7, 7) carries the lightened colour, lit or not.
    QVERIFY(SameColour(image.pixelColor(7, 7), activeText.lighter(180), 12));
    lamp->SetOn(false);
    QVERIFY(SameColour(GrabImage(lamp).pixelColor(7, 7), activeText.lighter(180), 12));
}

void TestLed::onlyWidthCounts_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    // 20 wide: a 19 x 19 circle; 21 wide: 20 x 20.
    QTest::newRow("20x20") << QSize(20, 20) << QPoint(18, 9) << QPoint(19, 9);
    QTest::newRow("21x21") << QSize(21, 21) << QPoint(19, 10) << QPoint(20, 10);
    // Wider than tall: the circle runs off the bottom edge.
    QTest::newRow("30x20") << QSize(30, 20) << QPoint(14, 19) << QPoint(29, 19);
    // Taller than wide: empty below the circle.
    QTest::newRow("20x30") << QSize(20, 30) << QPoint(9, 17) << QPoint(9, 25);
}

void TestLed::onlyWidthCounts()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    lamp->resize(size);
    lamp->SetOn(true);
    const QImage image = GrabImage(lamp);
    QCOMPARE(image.size(), size);
    QVERIFY(!SameColour(image.pixelColor(inside), background, 40));
    QVERIFY(SameColour(image.pixelColor(outside), background));
}

void TestLed::toggle()
{
    lamp->Toggle();
    QVERIFY(LooksLit(*lamp));
    lamp->Toggle();
    QVERIFY(LooksUnlit(*lamp));
}

void TestLed::disabledLampDrawnUnlit()
{
    lamp->SetOn(true);
    lamp->setEnabled(false);
    // Unlit, in the disabled group's text colour.
    QVERIFY(SameColour(Rim(*lamp), disabledText.darker(200)));
    lamp->setEnabled(true);
    QVERIFY(LooksLit(*lamp));

    QVERIFY(QMetaObject::invokeMethod(lamp, "setDisabled", Q_ARG(bool, true)));
    QVERIFY(SameColour(Rim(*lamp), disabledText.darker(200)));
    QVERIFY(QMetaObject::invokeMethod(lamp, "setDisabled", Q_ARG(bool, false)));
    QVERIFY(LooksLit(*lamp));
}

void TestLed::disabledThroughParent()
{
    QWidget parent;
    lamp->setParent(&parent);
    lamp->SetOn(true);
    parent.setEnabled(false);
    QVERIFY(SameColour(Rim(*lamp), disabledText.darker(200)));
    parent.setEnabled(true);
    QVERIFY(LooksLit(*lamp));
    lamp->setParent(nullptr);
}

void TestLed::flashEndsByItself()
{
    lamp->Flash(50);
    QVERIFY(LooksLit(*lamp));
    QTRY_VERIFY_WITH_TIMEOUT(LooksUnlit(*lamp), 10000);
}

void TestLed::eachFlashTimerFiresOnce()
{
    // Far apart, so that a busy machine cannot make them one.
    lamp->Flash(40);
    lamp->Flash(2500);
    // The first timer switches the lamp off ...
    QTRY_VERIFY_WITH_TIMEOUT(LooksUnlit(*lamp), 2000);
    // ... the second still runs and ends a lamp that was switched on meanwhile ...
    lamp->SetOn(true);
    QVERIFY(LooksLit(*lamp));
    QTRY_VERIFY_WITH_TIMEOUT(LooksUnlit(*lamp), 10000);
    // ... and then no timer is left.
    lamp->SetOn(true);
    QTest::qWait(300);
    QVERIFY(LooksLit(*lamp));
}

void TestLed::pictures()
{
    // Three lamps in the front panel's colours, lit, unlit and lit but disabled.
    QWidget strip;
    strip.setStyleSheet(QStringLiteral("QWidget { background-color: lightgrey; }"
                                       "CLed { color: green; }"));
    strip.resize(80, 20);
    const bool states[3] = {true, false, true};
    for (int i = 0; i < 3; ++i)
    {
        CLed* pLamp = new CLed(&strip);
        pLamp->setGeometry(i * 26, 0, 20, 20);
        pLamp->SetOn(states[i]);
        if (i == 2)
            pLamp->setEnabled(false);
    }
    QVERIFY(SaveArtifact(&strip, QStringLiteral("led-on-off-disabled.png")));

    lamp->SetOn(true);
    QVERIFY(SaveArtifact(lamp, QStringLiteral("led-on.png")));
    lamp->SetOn(false);
    QVERIFY(SaveArtifact(lamp, QStringLiteral("led-off.png")));
}

LIMITER_WIDGET_TEST_MAIN(TestLed)
#include "tst_led.moc"
