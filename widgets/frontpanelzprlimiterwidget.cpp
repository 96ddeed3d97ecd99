/*
 * Turns the limiter's front-panel event words into meter readings, lamp states and a clock text on
 * the generated form. A mode value, set only by SetNormalMode and SetLevelMode, decides which
 * meter setters pass their value on; lamps and clock follow every call in either mode. The
 * constructor stores the reduction flag first and then enters normal mode, because SetNormalMode
 * reads that flag to show or hide the reduction meter. SetReductionVisible stores the flag and,
 * only in normal mode, runs SetNormalMode again to apply it.
 */
#include "widgets/frontpanelzprlimiterwidget.h"

#include "ui_frontpanelzprlimiterwidget.h"

namespace
{

const int NormalMode = 0;
const int LevelMode = 1;

// The data word of a level event in dB.
double Decibels(quint16 Data)
{
    // The word is read as two's complement, so 0xFFCE becomes -50 tenths, that is -5.0 dB.
    return static_cast<qint16>(Data) / 10.0;
}

} // namespace

CFrontPanelZprLimiterWidget::CFrontPanelZprLimiterWidget(QWidget* parent)
    : QWidget(parent),
      ui(new Ui_CFrontPanelZprLimiterWidget)
{
    ui->setupUi(this);
    ui->labelCurrentReduction->setText(QStringLiteral("00dB"));
    // Must be set before SetNormalMode, which reads it for the reduction meter, label and caption.
    showReduction = false;
    // Entering normal mode here also swaps the reduction meter's brushes once.
    SetNormalMode();
}

CFrontPanelZprLimiterWidget::~CFrontPanelZprLimiterWidget()
{
    delete ui;
}

void CFrontPanelZprLimiterWidget::SetModelText(const QString& Text)
{
    ui->labelFrontcovertextLimiterModel->setText(Text);
}

void CFrontPanelZprLimiterWidget::SetNormalMode()
{
    mode = NormalMode;
    ui->frameOverload->show();
    ui->ledLevelOk->hide();
    ui->labelLevelOk->hide();

    ui->widgetVuLeft->SetText(QStringLiteral("Left [dB]"));
    // Both channel meters span -40 to +20 dB with the alarm at 0 dB.
    ui->widgetVuLeft->SetRangeAndAlarm(-40.0, 20.0, 0.0);
    ui->widgetVuRight->SetText(QStringLiteral("Right [dB]"));
    ui->widgetVuRight->SetRangeAndAlarm(-40.0, 20.0, 0.0);

    ui->widgetVuReduction->setVisible(showReduction);
    ui->labelCurrentReduction->setVisible(showReduction);
    ui->labelReduction->setVisible(showReduction);

    // Relative on purpose: each entry into normal mode exchanges the colours again.
    ui->widgetVuReduction->SetText(QString());
    ui->widgetVuReduction->SwapBrushes();
}

void CFrontPanelZprLimiterWidget::SetLevelMode()
{
    mode = LevelMode;
    ui->frameOverload->hide();
    ui->ledLevelOk->show();
    ui->labelLevelOk->show();

    // The alarm levels stay as they are until the limiter reports one.
    ui->widgetVuLeft->SetText(QStringLiteral("Level [dB]"));
    // Level mode shows 60 to 120 dB on both meters; SetRange leaves the alarm where it was.
    ui->widgetVuLeft->SetRange(60.0, 120.0);
    ui->widgetVuRight->SetText(QStringLiteral("Fast [dB]"));
    ui->widgetVuRight->SetRange(60.0, 120.0);

    ui->widgetVuReduction->hide();
    ui->labelCurrentReduction->hide();
    ui->labelReduction->hide();
}

void CFrontPanelZprLimiterWidget::SetReductionVisible(bool Visible)
{
    showReduction = Visible;
    // In level mode the flag is only stored and takes effect at the next SetNormalMode.
    if (mode == NormalMode)
        SetNormalMode();
}

void CFrontPanelZprLimiterWidget::SetLeftLevel(quint16 Data)
{
    if (mode == NormalMode)
        ui->widgetVuLeft->SetValue(Decibels(Data));
}

void CFrontPanelZprLimiterWidget::SetRightLevel(quint16 Data)
{
    if (mode == NormalMode)
        ui->widgetVuRight->SetValue(Decibels(Data));
}

void CFrontPanelZprLimiterWidget::SetReduction(quint16 Data)
{
    if (mode != NormalMode)
        return;
    ui->widgetVuReduction->SetValue(Decibels(Data));
    // A reduction is negative; the display shows its whole dB without the sign.
    const int q = static_cast<qint16>(Data) / 10;
    // Integer division truncates toward zero: a word of -125 tenths gives q = -12 and shows
    // "12dB"; zero or a positive value shows "00dB".
    ui->labelCurrentReduction->setText(QString::asprintf("%02ddB", q < 0 ? -q : 0));
}

void CFrontPanelZprLimiterWidget::SetLevel(quint16 Data)
{
    if (mode == LevelMode)
        ui->widgetVuLeft->SetValue(Decibels(Data));
}

void CFrontPanelZprLimiterWidget::SetFastLevel(quint16 Data)
{
    if (mode == LevelMode)
        ui->widgetVuRight->SetValue(Decibels(Data));
}

void CFrontPanelZprLimiterWidget::SetAlarmLevel(quint16 Data)
{
    if (mode != LevelMode)
        return;
    ui->widgetVuLeft->SetAlarmLevel(Decibels(Data));
    ui->widgetVuRight->SetAlarmLevel(Decibels(Data));
}

void CFrontPanelZprLimiterWidget::SetStatusLeds(quint16 Bits)
{
    // Hidden lamps take their state too, so a mode change shows the current one.
    ui->ledBypass->SetOn(Bits & 0x04);
    // Each masked bit is converted to bool, so any set bit lights its lamp.
    ui->ledReduction->SetOn(Bits & 0x01);
    ui->ledDetect->SetOn(Bits & 0x10);
    ui->ledSanction->SetOn(Bits & 0x20);
    ui->ledWarning->SetOn(Bits & 0x40);
    ui->ledOverload->SetOn(Bits & 0x80);
    // The level-OK lamp is the inverse of the sanction bit 0x20, so these two are never lit
    // together.
    ui->ledLevelOk->SetOn(!(Bits & 0x20));
}

void CFrontPanelZprLimiterWidget::SetTimeslotLeds(quint16 Bits)
{
    // Only bits 0x20, 0x40 and 0x80 are used; the lower bits are ignored here.
    ui->ledTS1->SetOn(Bits & 0x20);
    ui->ledTS2->SetOn(Bits & 0x40);
    ui->ledTS3->SetOn(Bits & 0x80);
}

void CFrontPanelZprLimiterWidget::SetClock(quint16 Time, bool Colon)
{
    // Example: 905 gives 9 hours and 5 minutes, shown as "09:05", or as "09 05" when Colon is
    // false.
    const unsigned hours = Time / 100u;
    const unsigned minutes = Time % 100u;
    ui->lcdNumberClock->display(
        QString::asprintf(Colon ? "%02u:%02u" : "%02u %02u", hours, minutes));
}
