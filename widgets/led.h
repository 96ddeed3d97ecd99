#pragma once

#include <QLabel>

// A round lamp in the palette's text colour (set by the owner's style sheet), lit or unlit.
class CLed : public QLabel
{
    Q_OBJECT

public:
    explicit CLed(QWidget* parent = nullptr);

    void SetOn(bool On);
    void Toggle();
    // Lights the lamp; it goes off when the timer of this (or any running) flash fires.
    void Flash(quint16 Milliseconds);

public slots:
    // Hide QWidget's slots of the same name to add the immediate repaint.
    void setEnabled(bool Enable);
    void setDisabled(bool Disable);

protected:
    void timerEvent(QTimerEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool switchedOn = false;
};
