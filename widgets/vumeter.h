#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class QwtThermo;

// A vertical bar meter with a one-line caption under it.
class CVuMeter : public QWidget
{
public:
    explicit CVuMeter(QWidget* parent = nullptr);

    void SetValue(double Value);
    void SetRange(double Min, double Max);
    void SetRangeAndAlarm(double Min, double Max, double AlarmLevel);
    void SetAlarmLevel(double AlarmLevel);
    // Exchanges the fill and alarm colours; a second call restores them.
    void SwapBrushes();
    void SetText(const QString& Text);

private:
    QwtThermo* thermo;
    QLabel* captionLabel;
    QVBoxLayout* boxLayout;
};
