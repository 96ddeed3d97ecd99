// Model identification: the window sets itself up for the model the limiter reports.

#include "app/mainwindow.h"

#include "app/levelconversions.h"
#include "app/modeltable.h"
#include "ui_mainwindow.h"

// Reads the limiter's system information and fits the window to its model: a known model code sets
// the name, the range preset, the front panel caption, which timeslot, bypass and settings pages
// show, and whether the microphone box is visible. Reduction visibility, the peak limiter tab and
// the firmware label follow the values read, known model or not. Returns false only when offline
// or when the read fails.
bool MainWindow::RetrieveSystemInfo()
{
    if (!appDataHandler.connected)
        return false;
    if (!appDataHandler.ReadSystemInfo())
    {
        ShowStatus("Failed to retrieve system information.", true);
        return false;
    }
    const CSystemInfo& Info = appDataHandler.GetSystemInfo();
    modelCode = Info.modelCode;

    // An unknown code keeps the previous model's set-up.
    if (const model_facts_t* pModel = FindModel(modelCode))
    {
        modelName = QString::fromLatin1(pModel->pName);
        // Lock-scale models get the level preset, which hides the threshold controls.
        if (pModel->lockScale)
            ApplyLockRangePreset();
        else
            ApplyLimiterRangePreset();
        ui->widgetFrontPanel->SetModelText(ModelCaption(*pModel, Info.features));
        ui->stackedWidgetTimeslot->setCurrentWidget(
            pModel->timeslots ? ui->pageTimeslot : ui->pageTimeslotNotSupported);
        ui->stackedWidgetBypass->setCurrentWidget(pModel->timeslots ? ui->pageBypass
                                                                    : ui->pageBypassNotSupported);
        ui->stackedWidgetSettings->setCurrentWidget(
            pModel->zpr3Settings ? ui->pageZpr3Settings : ui->pageZpr3SettingsNotSupported);
        ui->checkBoxLimiterMic->setVisible(pModel->microphone);
    }

    ui->widgetFrontPanel->SetReductionVisible(ReductionVisible(Info.sw));
    ui->toolButtonTabPeakLimiterSettings->setVisible(HasPeakLimiter());
    firmwareLabel->setText(FirmwareText(Info.sw));
    return true;
}

// Both presets set the output pair to its full extent; setting Min first runs RangeStep, which
// raises Max's minimum, before Max is set to its top.
void MainWindow::ApplyLimiterRangePreset()
{
    ui->widgetFrontPanel->SetNormalMode();
    ui->frameThresholdRange->show();
    ui->frameLimiterThreshold->show();
    // Set before OutputRangeLimits reads it for the new limits.
    lockRangePreset = false;
    SetRangeLimits(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax,
                   OutputRangeLimits(lockRangePreset));
    ui->spinBoxOutputRangeMin->setValue(ui->spinBoxOutputRangeMin->minimum());
    ui->spinBoxOutputRangeMax->setValue(ui->spinBoxOutputRangeMax->maximum());
}

void MainWindow::ApplyLockRangePreset()
{
    ui->widgetFrontPanel->SetLevelMode();
    ui->frameThresholdRange->hide();
    ui->frameLimiterThreshold->hide();
    lockRangePreset = true;
    SetRangeLimits(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax,
                   OutputRangeLimits(lockRangePreset));
    ui->spinBoxOutputRangeMin->setValue(ui->spinBoxOutputRangeMin->minimum());
    ui->spinBoxOutputRangeMax->setValue(ui->spinBoxOutputRangeMax->maximum());
}
