/*
 * Builds a meter from a QwtThermo bar stacked over a caption label, with no margins or spacing
 * between them. Below the alarm level the bar fills green and above it red; the alarm starts at 0
 * on a -40..20 scale. The setters pass straight through to the thermo or the label.
 */
#include "widgets/vumeter.h"

#include <QBrush>
#include <QLabel>
#include <QVBoxLayout>

#include <qwt_scale_engine.h>
#include <qwt_thermo.h>

CVuMeter::CVuMeter(QWidget* parent)
    : QWidget(parent)
{
    thermo = new QwtThermo(this);
    thermo->setPipeWidth(6);
    // Sets the scale before the first value, so -40 sits at the bottom end of the bar.
    SetRange(-40.0, 20.0);
    thermo->setValue(-40.0);
    thermo->setFillBrush(QBrush(Qt::green));
    thermo->setAlarmBrush(QBrush(Qt::red));
    thermo->setAlarmLevel(0.0);
    thermo->setAlarmEnabled(true);

    captionLabel = new QLabel(QStringLiteral("-"), this);
    captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    boxLayout = new QVBoxLayout(this);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    // Stretch 10 against the caption's 0 gives the bar all spare height.
    boxLayout->addWidget(thermo, 10);
    boxLayout->addWidget(captionLabel, 0);
}

void CVuMeter::SetValue(double Value)
{
    thermo->setValue(Value);
}

void CVuMeter::SetRange(double Min, double Max)
{
    // The meter's scale is always linear.
    if (dynamic_cast<const QwtLinearScaleEngine*>(thermo->scaleEngine()) == nullptr)
        thermo->setScaleEngine(new QwtLinearScaleEngine);
    thermo->setScale(Min, Max);
}

void CVuMeter::SetRangeAndAlarm(double Min, double Max, double AlarmLevel)
{
    SetRange(Min, Max);
    SetAlarmLevel(AlarmLevel);
}

void CVuMeter::SetAlarmLevel(double AlarmLevel)
{
    thermo->setAlarmLevel(AlarmLevel);
}

void CVuMeter::SwapBrushes()
{
    // Copied first, because setFillBrush overwrites the fill.
    const QBrush fill = thermo->fillBrush();
    thermo->setFillBrush(thermo->alarmBrush());
    thermo->setAlarmBrush(fill);
}

void CVuMeter::SetText(const QString& Text)
{
    captionLabel->setText(Text);
}
