/*
 * Checks that a new CVuMeter builds a vertical QwtThermo above a caption QLabel with fixed
 * defaults, that its setters reach the thermo and the label, and saves pictures of the widget in
 * three states. The tests reach both children through findChild rather than through accessors.
 * Each test builds its own meter, so no state passes between them.
 */
#include "widgets/vumeter.h"

#include "tests/support/widgettestsupport.h"

#include <QBoxLayout>
#include <QLabel>
#include <QtTest>

#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_thermo.h>

class TestVuMeter : public QObject
{
    Q_OBJECT

private slots:
    void newMeterIsEmpty();
    void rangeAndAlarm();
    void swapBrushesTwice();
    void caption();
    void pictures();
};

namespace
{
// Returns the first QwtThermo child found, or null if there is none; only newMeterIsEmpty checks
// for null before use.
QwtThermo* Thermo(CVuMeter& Meter)
{
    return Meter.findChild<QwtThermo*>();
}

QLabel* Caption(CVuMeter& Meter)
{
    return Meter.findChild<QLabel*>();
}
} // namespace

void TestVuMeter::newMeterIsEmpty()
{
    CVuMeter meter;
    QwtThermo* pThermo = Thermo(meter);
    QVERIFY(pThermo);
    // A new meter sits at its lower bound of -40, so the bar starts empty.
    QCOMPARE(pThermo->value(), -40.0);
    QCOMPARE(pThermo->lowerBound(), -40.0);
    QCOMPARE(pThermo->upperBound(), 20.0);
    QVERIFY(dynamic_cast<const QwtLinearScaleEngine*>(pThermo->scaleEngine()));
    QCOMPARE(pThermo->orientation(), Qt::Vertical);
    // Qwt calls the scale left of a vertical bar "trailing".
    QCOMPARE(pThermo->scalePosition(), QwtThermo::TrailingScale);
    QCOMPARE(pThermo->pipeWidth(), 6);
    QCOMPARE(pThermo->fillBrush(), QBrush(Qt::green));
    QCOMPARE(pThermo->alarmBrush(), QBrush(Qt::red));
    QCOMPARE(pThermo->alarmLevel(), 0.0);
    QVERIFY(pThermo->alarmEnabled());

    // The caption shows "-" until SetText is called.
    QCOMPARE(Caption(meter)->text(), QStringLiteral("-"));
    QCOMPARE(Caption(meter)->alignment(), Qt::AlignLeft | Qt::AlignTop);

    // The bar takes the height; the caption keeps one line under it.
    QLayout* pLayout = meter.layout();
    QCOMPARE(pLayout->count(), 2);
    QCOMPARE(pLayout->itemAt(0)->widget(), static_cast<QWidget*>(pThermo));
    QCOMPARE(pLayout->itemAt(1)->widget(), static_cast<QWidget*>(Caption(meter)));
    QCOMPARE(pLayout->spacing(), 0);
    QBoxLayout* pBox = qobject_cast<QBoxLayout*>(pLayout);
    QVERIFY(pBox);
    QCOMPARE(pBox->direction(), QBoxLayout::TopToBottom);
    // Stretch 10 against 0 gives all extra height to the bar; at stretch 0 the caption stays near
    // its size hint.
    QCOMPARE(pBox->stretch(0), 10);
    QCOMPARE(pBox->stretch(1), 0);
    QCOMPARE(pLayout->contentsMargins(), QMargins());
}

void TestVuMeter::rangeAndAlarm()
{
    CVuMeter meter;
    QwtThermo* pThermo = Thermo(meter);
    meter.SetRangeAndAlarm(60.0, 120.0, 100.0);
    QCOMPARE(pThermo->lowerBound(), 60.0);
    QCOMPARE(pThermo->upperBound(), 120.0);
    QCOMPARE(pThermo->alarmLevel(), 100.0);

    // SetRange moves only the bounds. The alarm level set above stays at 100 even though it now
    // lies above the upper bound of 20.
    meter.SetRange(-40.0, 20.0);
    QCOMPARE(pThermo->lowerBound(), -40.0);
    QCOMPARE(pThermo->alarmLevel(), 100.0);
    QVERIFY(dynamic_cast<const QwtLinearScaleEngine*>(pThermo->scaleEngine()));

    meter.SetAlarmLevel(-3.5);
    QCOMPARE(pThermo->alarmLevel(), -3.5);
    meter.SetValue(7.25);
    QCOMPARE(pThermo->value(), 7.25);
}

void TestVuMeter::swapBrushesTwice()
{
    CVuMeter meter;
    QwtThermo* pThermo = Thermo(meter);
    meter.SwapBrushes();
    QCOMPARE(pThermo->fillBrush(), QBrush(Qt::red));
    QCOMPARE(pThermo->alarmBrush(), QBrush(Qt::green));
    // A second swap restores the defaults, so the swap is a plain exchange with no hidden third
    // state.
    meter.SwapBrushes();
    QCOMPARE(pThermo->fillBrush(), QBrush(Qt::green));
    QCOMPARE(pThermo->alarmBrush(), QBrush(Qt::red));
}

void TestVuMeter::caption()
{
    CVuMeter meter;
    meter.SetText(QStringLiteral("Left [dB]"));
    QCOMPARE(Caption(meter)->text(), QStringLiteral("Left [dB]"));
}

void TestVuMeter::pictures()
{
    CVuMeter meter;
    meter.resize(90, 140); // room for the caption "Left [dB]"
    meter.show();
    // Waiting for exposure lets the widget lay out and paint before it is grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    QVERIFY(SaveArtifact(&meter, QStringLiteral("vumeter-new.png")));

    meter.SetText(QStringLiteral("Left [dB]"));
    // 12 lies above the default alarm level of 0, so the part of the bar above 0 is drawn with the
    // alarm brush.
    meter.SetValue(12.0);
    QVERIFY(SaveArtifact(&meter, QStringLiteral("vumeter-over-alarm.png")));

    meter.SwapBrushes();
    meter.SetText(QString());
    // -12 lies below the alarm level, so after the swap the whole fill is drawn with the brush
    // that was the alarm brush (red).
    meter.SetValue(-12.0);
    QVERIFY(SaveArtifact(&meter, QStringLiteral("vumeter-swapped.png")));
}

LIMITER_WIDGET_TEST_MAIN(TestVuMeter)
#include "tst_vumeter.moc"
