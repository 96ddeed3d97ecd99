#include "widgets/bypasswidget.h"

#include "ui_bypasswidget.h"

#include <QStyle>
#include <QStyleFactory>

namespace
{
constexpr uint8_t EveryYear = 100;

// Date and time from the editors into one wire point.
void FillPoint(bypass_point_t& Point, const QDate& Date, const QTime& Time, bool Yearly)
{
    Point.minute = static_cast<uint8_t>(Time.minute());
    Point.hour = static_cast<uint8_t>(Time.hour());
    Point.day = static_cast<uint8_t>(Date.day());
    Point.month = static_cast<uint8_t>(Date.month());
    Point.year = Yearly ? EveryYear : static_cast<uint8_t>(Date.year() % 100);
}

bypass_point_t ToPoint(const bypass_date_t& Date)
{
    // Date-only entries are loaded with the fixed time 00:59.
    bypass_point_t point;
    point.minute = 59;
    point.hour = 0;
    point.day = Date.day;
    point.month = Date.month;
    point.year = Date.year;
    return point;
}

bypass_date_t ToDate(const bypass_point_t& Point)
{
    bypass_date_t date;
    date.day = Point.day;
    date.month = Point.month;
    date.year = Point.year;
    return date;
}
} // namespace

CBypassWidget::CBypassWidget(QWidget* parent, int Index)
    : QWidget(parent),
      ui(new Ui_CBypassWidget)
{
    ui->setupUi(this);
    // Fusion draws the unchecked indicator dark on the dark panel once the sheet makes its
    // background transparent; the Windows style draws it white. A child of the editor, the
    // style is deleted after both boxes.
    if (QStyle* pCheckBoxStyle = QStyleFactory::create(QStringLiteral("Windows")))
    {
        pCheckBoxStyle->setParent(this);
        ui->checkBoxEnable->setStyle(pCheckBoxStyle);
        ui->checkBoxAnnualRepeat->setStyle(pCheckBoxStyle);
    }
    // The limiter's own wall-clock fields, not moments in this computer's time zone. In local
    // time Qt moves a day whose midnight the zone skips (Havana, 14 March 2027, became the 13th
    // and was stored so) and takes every change through mktime, a file check each with glibc.
    for (QDateTimeEdit* pEdit : {static_cast<QDateTimeEdit*>(ui->dateEditDateStart),
                                 static_cast<QDateTimeEdit*>(ui->timeEditTimeStart),
                                 static_cast<QDateTimeEdit*>(ui->dateEditDateEnd),
                                 static_cast<QDateTimeEdit*>(ui->timeEditTimeEnd)})
        pEdit->setTimeSpec(Qt::UTC);
    hasTime = false;
    ShowTimes(false);
    ui->labelBypassNo->setText(QString::number(Index + 1));
    ui->labelFeedback->clear();
}

CBypassWidget::~CBypassWidget()
{
    delete ui;
}

void CBypassWidget::SetActive(bool Active)
{
    const QString Sheet =
        Active ? QStringLiteral("#frameBypassPanel{border: 4px solid gold; padding: -2px;}")
               : QString();
    // Setting a sheet polishes the whole editor again, even the same sheet: most of a connect's
    // own time before this check.
    if (ui->frameBypassPanel->styleSheet() != Sheet)
        ui->frameBypassPanel->setStyleSheet(Sheet);
}

bool CBypassWidget::Validate()
{
    if (!ui->checkBoxEnable->isChecked())
    {
        ui->labelFeedback->clear();
        return true;
    }
    if (endMissing)
    {
        ui->labelFeedback->setText(QStringLiteral("The end date is missing."));
        return false;
    }
    if (keptAsRead)
    {
        // What the editors show is not this entry: nothing of theirs to check.
        ui->labelFeedback->setText(QStringLiteral("Impossible date or time: kept as read."));
        return true;
    }
    const QDate startDate = ui->dateEditDateStart->date();
    const QDate endDate = ui->dateEditDateEnd->date();
    if (startDate > endDate)
    {
        ui->labelFeedback->setText(QStringLiteral("Start date is past the end date."));
        return false;
    }
    if (hasTime && startDate == endDate
        && ui->timeEditTimeEnd->time() < ui->timeEditTimeStart->time())
    {
        ui->labelFeedback->setText(QStringLiteral("Start time is past the end time."));
        return false;
    }
    ui->labelFeedback->clear();
    return true;
}

bool CBypassWidget::GetBypass(bypass_point_t& Start, bypass_point_t& End)
{
    if (!Validate())
        return false;
    if (!ui->checkBoxEnable->isChecked())
    {
        // Only the start day is defined for a disabled entry; the caller zeroes the rest.
        Start.day = 0;
        return true;
    }
    if (keptAsRead)
    {
        Start = readStart;
        End = readEnd;
        return true;
    }
    const bool yearly = ui->checkBoxAnnualRepeat->isChecked();
    FillPoint(Start, ui->dateEditDateStart->date(), ui->timeEditTimeStart->time(), yearly);
    FillPoint(End, ui->dateEditDateEnd->date(), ui->timeEditTimeEnd->time(), yearly);
    return true;
}

bool CBypassWidget::GetBypassDateOnly(bypass_date_t& Start, bypass_date_t& End)
{
    bypass_point_t start;
    bypass_point_t end;
    if (!GetBypass(start, end))
        return false;
    if (start.day == 0)
    {
        Start.day = 0; // disabled: as GetBypass, only the start day is written
        return true;
    }
    Start = ToDate(start);
    End = ToDate(end);
    return true;
}

bool CBypassWidget::SetBypass(bypass_point_t Start, bypass_point_t End)
{
    endMissing = false;
    keptAsRead = false;
    hasTime = true;
    ShowTimes(true);

    const int thisYear = QDate::currentDate().year();
    const int century = thisYear - thisYear % 100;
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;

    if (Start.day == 0 || Start.day == 255)
    {
        ui->checkBoxEnable->setChecked(false);
        SetEditorsEnabled(false);
        ui->checkBoxAnnualRepeat->setChecked(false);
        on_checkBoxAnnualRepeat_clicked();
        startDate = QDate(thisYear, 1, 1);
        startTime = QTime(0, 0);
        endDate = QDate(thisYear, 1, 1);
        endTime = QTime(23, 59);
    }
    else
    {
        ui->checkBoxEnable->setChecked(true);
        SetEditorsEnabled(true);
        int startYear = Start.year;
        int endYear = End.year;
        if (Start.year < EveryYear)
        {
            ui->checkBoxAnnualRepeat->setChecked(false);
            on_checkBoxAnnualRepeat_clicked();
            if (End.year >= EveryYear)
                endYear = startYear;
        }
        else
        {
            ui->checkBoxAnnualRepeat->setChecked(true);
            on_checkBoxAnnualRepeat_clicked();
            startYear = thisYear % 100;
            endYear = thisYear % 100;
        }
        startDate = QDate(century + startYear, Start.month, Start.day);
        startTime = QTime(Start.hour, Start.minute);
        endDate = QDate(century + endYear, End.month, End.day);
        endTime = QTime(End.hour, End.minute);
    }

    // Impossible dates or times from the limiter or a file keep the editor's previous value,
    // which is not this entry's: the entry itself is kept for Get... instead.
    if (startDate.isValid())
        ui->dateEditDateStart->setDate(startDate);
    if (startTime.isValid())
        ui->timeEditTimeStart->setTime(startTime);
    if (endDate.isValid())
        ui->dateEditDateEnd->setDate(endDate);
    if (endTime.isValid())
        ui->timeEditTimeEnd->setTime(endTime);
    keptAsRead =
        ui->checkBoxEnable->isChecked()
        && !(startDate.isValid() && startTime.isValid() && endDate.isValid() && endTime.isValid());
    readStart = Start;
    readEnd = End;

    return Validate();
}

void CBypassWidget::SetEndMissing()
{
    endMissing = true;
    Validate();
}

void CBypassWidget::SetBypassDateOnly(bypass_date_t Start, bypass_date_t End)
{
    SetBypass(ToPoint(Start), ToPoint(End));
    hasTime = false;
    ShowTimes(false);
}

void CBypassWidget::on_checkBoxAnnualRepeat_clicked()
{
    if (ui->checkBoxAnnualRepeat->isChecked())
    {
        SetDateFormat(QStringLiteral("dd-MM"));
        // A yearly range lies within one year; 29 February may not exist there.
        const QDate end = ui->dateEditDateEnd->date();
        const QDate moved(ui->dateEditDateStart->date().year(), end.month(), end.day());
        if (moved.isValid())
            ui->dateEditDateEnd->setDate(moved);
    }
    else
    {
        SetDateFormat(QStringLiteral("dd-MM-yy"));
    }
    Edited(false); // a click, or SetBypass before it decides
}

void CBypassWidget::SetDateFormat(const QString& Format)
{
    // A new format, even the same one, makes the editor parse and lay out its text again.
    if (ui->dateEditDateStart->displayFormat() == Format)
        return;
    ui->dateEditDateStart->setDisplayFormat(Format);
    ui->dateEditDateEnd->setDisplayFormat(Format);
}

void CBypassWidget::Edited(bool EndSet)
{
    // From now on the editors hold the entry.
    keptAsRead = false;
    if (EndSet)
        endMissing = false;
    Validate();
}

void CBypassWidget::on_dateEditDateEnd_dateChanged(const QDate&)
{
    Edited(true);
}

void CBypassWidget::on_timeEditTimeStart_timeChanged(const QTime&)
{
    Edited(false);
}

void CBypassWidget::on_dateEditDateStart_dateChanged(const QDate&)
{
    Edited(false);
}

void CBypassWidget::on_timeEditTimeEnd_timeChanged(const QTime&)
{
    Edited(true);
}

void CBypassWidget::on_checkBoxEnable_clicked(bool checked)
{
    SetEditorsEnabled(checked);
    Edited(false);
}

void CBypassWidget::SetEditorsEnabled(bool Enabled)
{
    ui->checkBoxAnnualRepeat->setEnabled(Enabled);
    ui->dateEditDateStart->setEnabled(Enabled);
    ui->timeEditTimeStart->setEnabled(Enabled);
    ui->dateEditDateEnd->setEnabled(Enabled);
    ui->timeEditTimeEnd->setEnabled(Enabled);
}

void CBypassWidget::ShowTimes(bool Show)
{
    ui->timeEditTimeStart->setVisible(Show);
    ui->timeEditTimeEnd->setVisible(Show);
}
