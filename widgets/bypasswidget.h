#pragma once

#include "protocol/wirerecords.h"

#include <QDate>
#include <QTime>
#include <QWidget>

class Ui_CBypassWidget;

// Editor of one bypass-calendar entry: enable, yearly repeat, start and end date (and time,
// when the limiter's bypasses carry times), with a feedback line naming the first broken rule.
class CBypassWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CBypassWidget(QWidget* parent = nullptr, int Index = 0);
    ~CBypassWidget() override;

    CBypassWidget(const CBypassWidget&) = delete;
    CBypassWidget& operator=(const CBypassWidget&) = delete;

    void SetActive(bool Active);
    bool Validate();
    bool GetBypass(bypass_point_t& Start, bypass_point_t& End);
    bool GetBypassDateOnly(bypass_date_t& Start, bypass_date_t& End);
    bool SetBypass(bypass_point_t Start, bypass_point_t End);
    void SetBypassDateOnly(bypass_date_t Start, bypass_date_t End);
    // The entry's end could not be read (a settings file without one): the entry stays invalid
    // until the user sets the end. The next Set... forgets it.
    void SetEndMissing();

private slots:
    void on_checkBoxAnnualRepeat_clicked();
    void on_dateEditDateEnd_dateChanged(const QDate& date);
    void on_timeEditTimeStart_timeChanged(const QTime& time);
    void on_dateEditDateStart_dateChanged(const QDate& date);
    void on_timeEditTimeEnd_timeChanged(const QTime& time);
    void on_checkBoxEnable_clicked(bool checked);

private:
    // A change by the user (or by SetBypass before it has loaded the editors); EndSet: the
    // end date or time changed.
    void Edited(bool EndSet);
    void SetEditorsEnabled(bool Enabled);
    void ShowTimes(bool Show);
    void SetDateFormat(const QString& Format); // both date editors

    Ui_CBypassWidget* ui;
    bool hasTime = false;
    bool endMissing = false;
    // An entry whose dates or times do not exist cannot be shown: until the user edits it, it
    // is given back exactly as it was loaded.
    bool keptAsRead = false;
    bypass_point_t readStart;
    bypass_point_t readEnd;
};
