#include "widgets/led.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimerEvent>

CLed::CLed(QWidget* parent)
    : QLabel(parent)
{}

void CLed::SetOn(bool On)
{
    switchedOn = On;
    repaint();
}

void CLed::Toggle()
{
    switchedOn = !switchedOn;
    repaint();
}

void CLed::Flash(quint16 Milliseconds)
{
    switchedOn = true;
    repaint();
    startTimer(Milliseconds);
}

void CLed::setEnabled(bool Enable)
{
    QWidget::setEnabled(Enable);
    repaint();
}

void CLed::setDisabled(bool Disable)
{
    setEnabled(!Disable);
}

void CLed::timerEvent(QTimerEvent* pEvent)
{
    // Every flash starts its own timer; each one fires once.
    killTimer(pEvent->timerId());
    switchedOn = false;
    repaint();
}

void CLed::paintEvent(QPaintEvent*)
{
    const bool lit = switchedOn && isEnabled();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // palette() answers in the colour group of the widget's current state.
    const QColor colour = palette().color(QPalette::Text);

    // Only the width counts: the lamp is a circle in the top-left corner, lit from above left.
    const int w = width();
    const int c = ((w / 2) * 7) / 10;
    const qreal r = w / 2.2;

    QRadialGradient gradient(QPointF(c, c), r);
    gradient.setColorAt(0.0, colour.lighter(180));
    gradient.setColorAt(1.0, lit ? colour : colour.darker(200));

    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(0, 0, w - 1, w - 1));
}
