// Controls that act on the limiter at once, one transaction each, results not looked at; and
// the range pairs and enable switches that talk to nothing.

#include "app/mainwindow.h"

#include "app/levelconversions.h"
#include "app/modeltable.h"
#include "ui_mainwindow.h"

#include <QAbstractSpinBox>
#include <QDial>

namespace
{
// Sends each live limiter control to the connected limiter as it changes, one set call per change
// with its result ignored, and keeps the threshold and output range pairs, their labels and dials
// in step without sending anything. A send goes out only while connected and not held by liveHeld,
// and the same check shows the matching warning label. The front panel switches travel as one word
// built from three controls, and the peak limiter's enable switch rides on the release time call.
// SendHeldImport later resends the shown values of held imports in a fixed order and clears their
// flags.
constexpr uint8_t LedTestB0 = 0xE0;
constexpr uint8_t LedTestB2 = 0xFF;
} // namespace

// False for a code FindModel does not know, so an unknown model passes false to OutputTenths.
bool MainWindow::LockScale() const
{
    const model_facts_t* pModel = FindModel(modelCode);
    return pModel != nullptr && pModel->lockScale;
}

// SendHeldImport treats false as nothing to send and still reports success.
bool MainWindow::CanStore() const
{
    return appDataHandler.connected && !locked;
}

// Walks up from the focused widget to the nearest spin box ancestor, so focus on a box's inner
// editor still finds the box; any valueChanged that interpretText fires runs its live handler
// before a store reads the values.
void MainWindow::CommitTypedValue()
{
    // Only the focused box can hold text it has not taken: leaving a box takes its text.
    for (QWidget* pWidget = focusWidget(); pWidget != nullptr; pWidget = pWidget->parentWidget())
        if (auto* pBox = qobject_cast<QAbstractSpinBox*>(pWidget))
        {
            // Sends nothing when the text gives the value the box holds.
            pBox->interpretText();
            // Only the nearest box is interpreted.
            return;
        }
}

// True tells the caller to send; the warning label shows on every such send, and stays as it was
// when offline or held.
bool MainWindow::ShowLimiterWarningIfConnected()
{
    if (!appDataHandler.connected || liveHeld)
        return false;
    ui->labelLimiterWarning->show();
    return true;
}

// Same gate as the limiter warning, with the speech limiter's own label.
bool MainWindow::ShowSpeechLimiterWarningIfConnected()
{
    if (!appDataHandler.connected || liveHeld)
        return false;
    ui->labelSpeechLimiterWarning->show();
    return true;
}

// Shows the warning whenever not held, even offline, then narrows the partner so the pair stays at
// least RangeGapDb apart: a new Min of -20 sets Max's minimum to -20 + RangeGapDb.
void MainWindow::RangeStep(QSpinBox* pMin, QSpinBox* pMax, bool MinChanged, QLabel* pLabel,
                           QDial* pDial)
{
    if (!liveHeld)
        ui->labelLimiterWarning->show();
    const int Min = pMin->value();
    const int Max = pMax->value();
    // A new limit may move the partner, whose own step then runs first.
    if (MinChanged)
        pMax->setMinimum(Min + RangeGapDb);
    else
        pMin->setMaximum(Max - RangeGapDb);
    // Min -20 and Max 10 give "[30dB]".
    pLabel->setText(QString("[%1dB]").arg(Max - Min));
    // The dial works in tenths of a dB, so -20..10 becomes -200..100.
    pDial->setRange(Min * 10, Max * 10);
}

// setRange clamps a current value that falls outside, which fires the box's valueChanged handler
// and so RangeStep.
void MainWindow::SetRangeLimits(QSpinBox* pMin, QSpinBox* pMax, const range_pair_limits_t& Limits)
{
    pMin->setRange(Limits.minimumBox.minimum, Limits.minimumBox.maximum);
    pMax->setRange(Limits.maximumBox.minimum, Limits.maximumBox.maximum);
}

// The four range handlers differ only in the pair and which side moved; the values are read back
// from the boxes, not from the argument.
void MainWindow::on_spinBoxThresholdRangeMin_valueChanged(int)
{
    RangeStep(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax, true,
              ui->labelThresholdRange, thresholdRangeDial);
}

void MainWindow::on_spinBoxThresholdRangeMax_valueChanged(int)
{
    RangeStep(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax, false,
              ui->labelThresholdRange, thresholdRangeDial);
}

void MainWindow::on_spinBoxOutputRangeMin_valueChanged(int)
{
    RangeStep(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax, true, ui->labelOutputRange,
              outputRangeDial);
}

void MainWindow::on_spinBoxOutputRangeMax_valueChanged(int)
{
    RangeStep(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax, false, ui->labelOutputRange,
              outputRangeDial);
}

// The dial and label follow the box even when offline or held; only the send is gated.
void MainWindow::on_doubleSpinBoxLimiterThreshold_valueChanged(double arg1)
{
    limiterThresholdDial->setValue(DialValue(arg1));
    ui->labelCurrentLimiterThresholdDB->setText(DecibelText(arg1));
    if (ShowLimiterWarningIfConnected())
        appDataHandler.SetLimiterThreshold(Tenths(arg1));
}

// The lock scale is looked up on each change, from the model code last read.
void MainWindow::on_doubleSpinBoxLimiterOutput_valueChanged(double arg1)
{
    limiterOutputDial->setValue(DialValue(arg1));
    ui->labelCurrentLimiterOutputDB->setText(DecibelText(arg1));
    if (ShowLimiterWarningIfConnected())
        appDataHandler.SetLimiterOutput(OutputTenths(arg1, LockScale()));
}

// Built from what the three controls show, not from stored state, so SendHeldImport can resend the
// same word later.
uint16_t MainWindow::ShownFrontPanelSwitches() const
{
    return FrontPanelSwitchWord(ui->radioButtonLimiterDisableFrontPanel->isChecked(),
                                ui->checkBoxLimiterMic->isChecked(),
                                ui->checkBoxLimiterBypass->isChecked());
}

// The result is ignored, so the controls stay as clicked whatever the limiter answered.
void MainWindow::SendFrontPanelSwitches()
{
    if (ShowLimiterWarningIfConnected())
        appDataHandler.SetLimiterControlFlags(ShownFrontPanelSwitches());
}

// Keeps the two radio buttons exclusive by hand; with the front panel disabled the limiter control
// group is enabled and range adjustment is not, and the reverse when enabled.
void MainWindow::on_radioButtonLimiterDisableFrontPanel_clicked(bool checked)
{
    ui->radioButtonLimiterEnableFrontPanel->setChecked(!checked);
    ui->radioButtonLimiterDisableFrontPanel->setChecked(checked);
    ui->groupBoxRangeAdjust->setEnabled(!checked);
    ui->groupBoxLimiterControl->setEnabled(checked);
    SendFrontPanelSwitches();
}

void MainWindow::on_radioButtonLimiterEnableFrontPanel_clicked(bool)
{
    // Handled as disable unchecked, whatever the enable button's own state.
    on_radioButtonLimiterDisableFrontPanel_clicked(false);
}

void MainWindow::on_checkBoxLimiterMic_clicked(bool)
{
    SendFrontPanelSwitches();
}

void MainWindow::on_checkBoxLimiterBypass_clicked(bool)
{
    SendFrontPanelSwitches();
}

// Each speech limiter level goes through PeakLimiterByte before sending.
void MainWindow::on_doubleSpinBoxSpeechLimiterThresholdOffset_valueChanged(double arg1)
{
    if (ShowSpeechLimiterWarningIfConnected())
        appDataHandler.SetPeakLimiterThresholdOffset(PeakLimiterByte(arg1));
}

void MainWindow::on_doubleSpinBoxSpeechLimiterTriggerLevel_valueChanged(double arg1)
{
    if (ShowSpeechLimiterWarningIfConnected())
        appDataHandler.SetPeakLimiterTriggerLevel(PeakLimiterByte(arg1));
}

void MainWindow::on_doubleSpinBoxSpeechLimiterReductionLevel_valueChanged(double arg1)
{
    if (ShowSpeechLimiterWarningIfConnected())
        appDataHandler.SetPeakLimiterReductionLevel(PeakLimiterByte(arg1));
}

void MainWindow::on_spinBoxSpeechLimiterAttackTime_valueChanged(int arg1)
{
    if (ShowSpeechLimiterWarningIfConnected())
        appDataHandler.SetPeakLimiterAttackTime(static_cast<int16_t>(arg1));
}

// The group box's checked state is the peak limiter enable switch, so every release time change
// resends the switch too.
void MainWindow::on_spinBoxSpeechLimiterReleaseTime_valueChanged(int arg1)
{
    if (ShowSpeechLimiterWarningIfConnected())
        appDataHandler.SetPeakLimiterReleaseTime(static_cast<uint16_t>(arg1),
                                                 ui->groupBoxPeakLimiterSettings->isChecked());
}

// Returns the send result for SendHeldImport's chain; the live callers ignore it.
bool MainWindow::SendPeakLimiterSwitch()
{
    return appDataHandler.SetPeakLimiterReleaseTime(
        static_cast<uint16_t>(ui->spinBoxSpeechLimiterReleaseTime->value()),
        ui->groupBoxPeakLimiterSettings->isChecked());
}

// Sends the current release time with the new switch state.
void MainWindow::on_groupBoxPeakLimiterSettings_clicked()
{
    if (ShowSpeechLimiterWarningIfConnected())
        SendPeakLimiterSwitch();
}

// Returns true with nothing sent when storing is not possible or values are still held, so the
// held flags stay set for a later store while StoreAllSettings carries on.
bool MainWindow::SendHeldImport()
{
    if (!CanStore() || liveHeld)
        return true;
    // The store's own limiter settings carry the page.
    heldImport.pages = false;
    // Each value as its control sends it on a change; the enable switch travels with 0x64. A
    // limiter without the peak limiter gets none of it, which stays held while the page shows it.
    if (heldImport.peakLimiter && HasPeakLimiter())
    {
        // && stops at the first failed call, leaving later values unsent; the switch goes last,
        // with the release time.
        const bool Sent =
            appDataHandler.SetPeakLimiterThresholdOffset(
                PeakLimiterByte(ui->doubleSpinBoxSpeechLimiterThresholdOffset->value()))
            && appDataHandler.SetPeakLimiterTriggerLevel(
                PeakLimiterByte(ui->doubleSpinBoxSpeechLimiterTriggerLevel->value()))
            && appDataHandler.SetPeakLimiterReductionLevel(
                PeakLimiterByte(ui->doubleSpinBoxSpeechLimiterReductionLevel->value()))
            && appDataHandler.SetPeakLimiterAttackTime(
                static_cast<int16_t>(ui->spinBoxSpeechLimiterAttackTime->value()))
            && SendPeakLimiterSwitch();
        if (!Sent)
        {
            ShowStatus("Failed to set peak limiter settings.", true);
            return false;
        }
        // Cleared only after every call succeeded, so a failure leaves it held for the next store.
        heldImport.peakLimiter = false;
    }
    // Where the store writes indexes 7 to 9 it carries these itself.
    if (heldImport.softPanel && !StoreCarriesSoftPanel())
    {
        const bool Sent =
            appDataHandler.SetLimiterThreshold(Tenths(ui->doubleSpinBoxLimiterThreshold->value()))
            && appDataHandler.SetLimiterOutput(
                OutputTenths(ui->doubleSpinBoxLimiterOutput->value(), LockScale()))
            && appDataHandler.SetLimiterControlFlags(ShownFrontPanelSwitches());
        if (!Sent)
        {
            ShowStatus("Failed to set front panel control settings.", true);
            return false;
        }
    }
    // Cleared also when the store carries these values itself, since nothing is left to send.
    heldImport.softPanel = false;
    return true;
}

void MainWindow::on_spinBoxSetVolume_valueChanged(int arg1)
{
    // Volume needs only a connection: liveHeld is not checked and no warning shows.
    if (appDataHandler.connected)
        appDataHandler.SetVolume(static_cast<int16_t>(arg1));
}

void MainWindow::on_pushButtonLedTest_clicked()
{
    if (!appDataHandler.connected)
        return;
    // The second command goes out whatever became of the first.
    appDataHandler.SetByteB0(LedTestB0);
    appDataHandler.SetByteB2(LedTestB2);
}

void MainWindow::on_checkBoxEnableLimiterAdjustControls_toggled(bool checked)
{
    ui->doubleSpinBoxLimiterOutput->setEnabled(checked);
    // Only enables the boxes; nothing is sent.
    ui->doubleSpinBoxLimiterThreshold->setEnabled(checked);
}

void MainWindow::on_checkBoxEnableRangeAdjustControls_toggled(bool checked)
{
    ui->spinBoxOutputRangeMin->setEnabled(checked);
    ui->spinBoxOutputRangeMax->setEnabled(checked);
    ui->spinBoxThresholdRangeMin->setEnabled(checked);
    // Only enables the four boxes; their ranges and values stay as they are.
    ui->spinBoxThresholdRangeMax->setEnabled(checked);
}
