// The limiter-settings page: descriptors 1 to 9 read into the page and stored back by index.

#include "app/mainwindow.h"

#include "app/levelconversions.h"
#include "ui_mainwindow.h"

#include <QDial>
#include <QScopedValueRollback>

#include <algorithm>

namespace
{
// Descriptor indexes of the page.
enum : uint8_t
{
    IndexWeightFilter = 1,
    IndexSanctionTime = 2,
    IndexSanctionResetTime = 3,
    IndexAutoAdjustForDst = 4,
    IndexThresholdRange = 5,
    IndexOutputRange = 6,
    IndexControlFlags = 7,
    IndexLimiterThreshold = 8,
    IndexLimiterOutput = 9,
};
// Lists up to this long have no front-panel group; from 10 entries on they have indexes 7 to 9.
constexpr int CountWithoutFrontPanel = 6;
constexpr int CountWithLimiterControl = 10;
constexpr int LockOutputOffsetTenths = 1200;

uint8_t LowByte(int16_t Value)
{
    return static_cast<uint8_t>(Value & 0xFF);
}

bool HasLimiterControl(const CSystemInfo& Info)
{
    return (Info.features & CSystemInfo::FeatureLimiterControl) != 0;
}

void SetRange(QSpinBox* pMin, QSpinBox* pMax, QDial* pDial, db_range_t Range)
{
    pMin->setValue(Range.minimum);
    pMax->setValue(Range.maximum);
    // The limits the range step gives these values, also where a value did not change and
    // so ran no step.
    pMax->setMinimum(pMin->value() + RangeGapDb);
    pMin->setMaximum(pMax->value() - RangeGapDb);
    // From what the boxes took, which may be clamped.
    pDial->setRange(pMin->value() * 10, pMax->value() * 10);
}

} // namespace

void MainWindow::SetTenths(QDoubleSpinBox* pBox, QDial* pDial, const CLimiterSetting& Setting,
                           int Offset)
{
    // A value read outside its own limits is shown as read, not clamped.
    const int Value = Setting.value + Offset;
    const int Minimum = std::min(Setting.minimum + Offset, Value);
    const int Maximum = std::max(Setting.maximum + Offset, Value);
    {
        // The new range may clamp the value of the limiter met before, which is no value
        // to send to this one.
        const QScopedValueRollback<bool> Held(liveHeld, true);
        pBox->setRange(Minimum / 10.0, Maximum / 10.0);
        pDial->setRange(Minimum, Maximum);
    }
    pBox->setValue(Value / 10.0);
    pDial->setValue(Value);
}

bool MainWindow::RetrieveLimiterSettings()
{
    if (!appDataHandler.connected)
        return false;
    if (!appDataHandler.ReadSettings(settingList))
    {
        ShowStatus("Failed to retrieve current settings.", true);
        return false;
    }
    const int Count = settingList.Count();
    const bool LimiterControl = HasLimiterControl(appDataHandler.GetSystemInfo());
    const int LevelOffset = LockScale() ? static_cast<int>(LockOutputOffsetDb) : 0;

    ui->groupBoxLimiterFrontPanelControl->setVisible(Count > CountWithoutFrontPanel);
    if (Count < CountWithLimiterControl || !LimiterControl)
    {
        ui->radioButtonLimiterEnableFrontPanel->hide();
        ui->radioButtonLimiterDisableFrontPanel->hide();
        ui->groupBoxLimiterControl->hide();
    }

    for (int Index = 1; Index < Count; ++Index)
    {
        const CLimiterSetting& Setting = settingList[Index];
        const uint8_t Byte0 = LowByte(Setting.value);
        switch (Index)
        {
            case IndexWeightFilter: ui->comboBoxWeightFilter->setCurrentIndex(Byte0 - 1); break;
            case IndexSanctionTime: ui->spinBoxSanctionTime->setValue(Byte0); break;
            case IndexSanctionResetTime: ui->spinBoxSanctionResetTime->setValue(Byte0); break;
            case IndexAutoAdjustForDst: ui->checkBoxAutoAdjustForDST->setChecked(Byte0 != 0); break;
            // Each pair from its full limits: what a limiter met before narrowed it to would
            // clamp this limiter's range.
            case IndexThresholdRange:
                SetRangeLimits(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax,
                               ThresholdRangeLimits());
                SetRange(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax,
                         thresholdRangeDial, RangeFromValue(Setting.value, 0));
                break;
            case IndexOutputRange:
                SetRangeLimits(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax,
                               OutputRangeLimits(lockRangePreset));
                SetRange(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax, outputRangeDial,
                         RangeFromValue(Setting.value, LevelOffset));
                break;
            case IndexControlFlags:
            {
                if (!LimiterControl)
                    break;
                const bool PanelDisabled = (Setting.value & 0x01) != 0;
                ui->checkBoxLimiterMic->setChecked((Setting.value & 0x02) != 0);
                ui->checkBoxLimiterBypass->setChecked((Setting.value & 0x04) != 0);
                ui->radioButtonLimiterEnableFrontPanel->show();
                ui->radioButtonLimiterDisableFrontPanel->show();
                ui->groupBoxLimiterControl->show();
                ui->groupBoxLimiterFrontPanelControl->show();
                ui->radioButtonLimiterEnableFrontPanel->setChecked(!PanelDisabled);
                ui->radioButtonLimiterDisableFrontPanel->setChecked(PanelDisabled);
                ui->groupBoxRangeAdjust->setEnabled(!PanelDisabled);
                ui->groupBoxLimiterControl->setEnabled(PanelDisabled);
                break;
            }
            case IndexLimiterThreshold:
                if (LimiterControl)
                    SetTenths(ui->doubleSpinBoxLimiterThreshold, limiterThresholdDial, Setting, 0);
                break;
            case IndexLimiterOutput:
                if (LimiterControl)
                    SetTenths(ui->doubleSpinBoxLimiterOutput, limiterOutputDial, Setting,
                              LockScale() ? LockOutputOffsetTenths : 0);
                break;
            default: break; // kept, not shown
        }
    }
    return true;
}

bool MainWindow::StoreLimiterSettings()
{
    if (!appDataHandler.connected)
        return false;
    const bool Lock = LockScale();
    const int LevelOffset = Lock ? static_cast<int>(LockOutputOffsetDb) : 0;
    const int Count = settingList.Count();
    // Indexes 7 to 9 that the page does not show for this limiter go back as it gave them at
    // its connect: the widgets hold what the user never saw, another limiter's values or none.
    const bool LimiterControl = HasLimiterControl(appDataHandler.GetSystemInfo());
    auto Unshown = [&](uint8_t Index, int16_t Shown) {
        return LimiterControl || Index >= Count ? Shown : settingList[Index].value;
    };

    // Everything that may go out is read before the first command.
    struct setting_write_t
    {
        uint8_t index;
        int16_t value;
        bool unmasked;
    };
    const setting_write_t Writes[] = {
        {IndexWeightFilter, static_cast<int16_t>(ui->comboBoxWeightFilter->currentIndex() + 1),
         false},
        {IndexSanctionTime, static_cast<int16_t>(ui->spinBoxSanctionTime->value()), false},
        {IndexSanctionResetTime, static_cast<int16_t>(ui->spinBoxSanctionResetTime->value()),
         false},
        {IndexAutoAdjustForDst, static_cast<int16_t>(ui->checkBoxAutoAdjustForDST->isChecked()),
         false},
        {IndexThresholdRange,
         RangeToValue(
             {ui->spinBoxThresholdRangeMin->value(), ui->spinBoxThresholdRangeMax->value()}, 0),
         true},
        {IndexOutputRange,
         RangeToValue({ui->spinBoxOutputRangeMin->value(), ui->spinBoxOutputRangeMax->value()},
                      LevelOffset),
         true},
        {IndexControlFlags,
         Unshown(IndexControlFlags,
                 static_cast<int16_t>(FrontPanelSwitchWord(
                     ui->radioButtonLimiterDisableFrontPanel->isChecked(),
                     ui->checkBoxLimiterMic->isChecked(), ui->checkBoxLimiterBypass->isChecked()))),
         true},
        {IndexLimiterThreshold,
         Unshown(IndexLimiterThreshold, Tenths(ui->doubleSpinBoxLimiterThreshold->value())), true},
        {IndexLimiterOutput,
         Unshown(IndexLimiterOutput, OutputTenths(ui->doubleSpinBoxLimiterOutput->value(), Lock)),
         true},
    };

    for (const setting_write_t& Write : Writes)
    {
        if (Write.index >= IndexThresholdRange && Count <= CountWithoutFrontPanel)
            break;
        if (Write.index >= IndexControlFlags && Count < CountWithLimiterControl)
            break;
        const bool Ok =
            Write.unmasked
                ? appDataHandler.SetSettingUnmasked(settingList, Write.index, Write.value)
                : appDataHandler.SetSetting(settingList, Write.index, Write.value);
        if (!Ok)
        {
            // The one failure shown without red.
            ShowStatus("Failed to set limiter settings.", false);
            return false;
        }
    }
    ShowStatus("Limiter settings programmed succesfully.", false);
    ui->labelLimiterWarning->hide();
    return true;
}
