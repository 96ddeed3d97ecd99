#pragma once

#include <QWidget>

class Ui_CFrontPanelZprLimiterWidget;

// The limiter's front panel as the limiter reports it: meters, lamps and clock. Display only.
// Normal mode (the limiter models) and level mode (the lock model); each setter that belongs
// to the other mode does nothing, so every front-panel event can be passed on unfiltered.
// The value setters take an event's data word: levels as signed tenths of a dB, lamps as bits.
class CFrontPanelZprLimiterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CFrontPanelZprLimiterWidget(QWidget* parent = nullptr);
    ~CFrontPanelZprLimiterWidget() override;

    void SetModelText(const QString& Text);
    void SetNormalMode();
    void SetLevelMode();
    void SetReductionVisible(bool Visible);

    // Normal mode only.
    void SetLeftLevel(quint16 Data);
    void SetRightLevel(quint16 Data);
    void SetReduction(quint16 Data);

    // Level mode only.
    void SetLevel(quint16 Data);
    void SetFastLevel(quint16 Data);
    void SetAlarmLevel(quint16 Data);

    void SetStatusLeds(quint16 Bits);
    void SetTimeslotLeds(quint16 Bits);
    // Time is hours * 100 + minutes.
    void SetClock(quint16 Time, bool Colon);

private:
    Ui_CFrontPanelZprLimiterWidget* ui;
    bool showReduction;
    int mode;
};
