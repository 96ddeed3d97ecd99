// The limiter-settings page: descriptors 1 to 9 read into the page and stored back by index.

#include "app/mainwindow.h"

#include "app/levelconversions.h"
#include "ui_mainwindow.h"

#include <QDial>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Lists up to this long have no front-panel group; from 10 entries on they have indexes 7 to 9.
constexpr int CountWithoutFrontPanel = 6;
constexpr int CountWithLimiterControl = 10;
constexpr int LockOutputOffsetTenths = 1200;

// The form's own ranges of the sanction boxes: a limiter's value may widen them for that
// limiter, never narrow them.
constexpr int SanctionTimeFormMinimum = 10;
constexpr int SanctionTimeFormMaximum = 30;
constexpr int SanctionResetTimeFormMinimum = 10;
constexpr int SanctionResetTimeFormMaximum = 60;
// The switches the page has a control for; other bits of the control flags go back as read.
constexpr int16_t FrontPanelSwitchBits = 0x07;

uint8_t LowByte(int16_t Value)
{
    return static_cast<uint8_t>(Value & 0xFF);
}

// A box from the form's range, widened to the value this limiter holds.
void SetSanctionRange(QSpinBox* pBox, int FormMinimum, int FormMaximum,
                      const CLimiterSetting* pSetting)
{
    if (pSetting == nullptr)
    {
        pBox->setRange(FormMinimum, FormMaximum);
        return;
    }
    const int Held = LowByte(pSetting->value);
    pBox->setRange(std::min(FormMinimum, Held), std::max(FormMaximum, Held));
}

// A pair's limits widened to hold the two values.
range_pair_limits_t Widened(range_pair_limits_t Limits, db_range_t Values)
{
    Limits.minimumBox.minimum = std::min(Limits.minimumBox.minimum, Values.minimum);
    Limits.minimumBox.maximum = std::max(Limits.minimumBox.maximum, Values.minimum);
    Limits.maximumBox.minimum = std::min(Limits.maximumBox.minimum, Values.maximum);
    Limits.maximumBox.maximum = std::max(Limits.maximumBox.maximum, Values.maximum);
    return Limits;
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

// The pair from its preset limits widened to the values the limiter holds, so that a limiter
// met before clamps nothing of this one's.
void MainWindow::SetRange(QSpinBox* pMin, QSpinBox* pMax, QDial* pDial,
                          const range_pair_limits_t& Preset, db_range_t Range)
{
    const range_pair_limits_t Limits = Widened(Preset, Range);
    // A value clamped by new limits would run its range step, which narrows the partner's limits
    // before the partner's value is set: the values shown now fit the limits meanwhile.
    SetRangeLimits(pMin, pMax, Widened(Limits, {pMin->value(), pMax->value()}));
    pMin->setValue(Range.minimum);
    pMax->setValue(Range.maximum);
    // The range step may have moved a value beyond them.
    SetRangeLimits(pMin, pMax, Widened(Limits, {pMin->value(), pMax->value()}));
    // The limits the range step gives these values, also where a value did not change and
    // so ran no step.
    pMax->setMinimum(pMin->value() + RangeGapDb);
    pMin->setMaximum(pMax->value() - RangeGapDb);
    // From what the boxes took, which may be clamped.
    pDial->setRange(pMin->value() * 10, pMax->value() * 10);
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
    const bool LimiterControl = HasLimiterControl();
    const int LevelOffset = LockScale() ? static_cast<int>(LockOutputOffsetDb) : 0;

    ui->groupBoxLimiterFrontPanelControl->setVisible(Count > CountWithoutFrontPanel);
    if (Count < CountWithLimiterControl || !LimiterControl)
    {
        ui->radioButtonLimiterEnableFrontPanel->hide();
        ui->radioButtonLimiterDisableFrontPanel->hide();
        ui->groupBoxLimiterControl->hide();
    }

    // The boxes' ranges are this limiter's alone: a limiter met before may have widened them,
    // and this one may lack the indexes that would set them.
    auto Read = [&](int Index) { return Index < Count ? &settingList[Index] : nullptr; };
    SetSanctionRange(ui->spinBoxSanctionTime, SanctionTimeFormMinimum, SanctionTimeFormMaximum,
                     Read(IndexSanctionTime));
    SetSanctionRange(ui->spinBoxSanctionResetTime, SanctionResetTimeFormMinimum,
                     SanctionResetTimeFormMaximum, Read(IndexSanctionResetTime));
    if (Count <= IndexThresholdRange)
        SetRangeLimits(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax,
                       ThresholdRangeLimits());
    if (Count <= IndexOutputRange)
        SetRangeLimits(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax,
                       OutputRangeLimits(lockRangePreset));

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
            case IndexThresholdRange:
                SetRange(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax,
                         thresholdRangeDial, ThresholdRangeLimits(),
                         RangeFromValue(Setting.value, 0));
                break;
            case IndexOutputRange:
                SetRange(ui->spinBoxOutputRangeMin, ui->spinBoxOutputRangeMax, outputRangeDial,
                         OutputRangeLimits(lockRangePreset),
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
    weightFilterChosen = false;
    return true;
}

bool MainWindow::HasLimiterControl() const
{
    return (appDataHandler.GetSystemInfo().features & CSystemInfo::FeatureLimiterControl) != 0;
}

bool MainWindow::HasPeakLimiter() const
{
    return (appDataHandler.GetSystemInfo().features & CSystemInfo::FeaturePeakLimiter) != 0;
}

bool MainWindow::StoreCarriesSoftPanel() const
{
    return settingList.Count() >= CountWithLimiterControl && HasLimiterControl();
}

int16_t MainWindow::SettingToStore(uint8_t Index) const
{
    const bool Read = Index < settingList.Count();
    const int16_t Held = Read ? settingList[Index].value : 0;
    // Indexes 7 to 9 that the page does not show for this limiter go back as it gave them at
    // its connect: the widgets hold what the user never saw, another limiter's values or none.
    if (Read && Index >= IndexControlFlags && !HasLimiterControl())
        return Held;
    switch (Index)
    {
        case IndexWeightFilter:
            // A filter the box has no entry for shows as no selection: what was read goes
            // back until another choice is made.
            return Read && !weightFilterChosen
                       ? Held
                       : static_cast<int16_t>(ui->comboBoxWeightFilter->currentIndex() + 1);
        case IndexSanctionTime: return static_cast<int16_t>(ui->spinBoxSanctionTime->value());
        case IndexSanctionResetTime:
            return static_cast<int16_t>(ui->spinBoxSanctionResetTime->value());
        case IndexAutoAdjustForDst:
        {
            // Every value but 0 shows ticked; it goes back as read until the box changes.
            const bool Ticked = ui->checkBoxAutoAdjustForDST->isChecked();
            return Read && Ticked == (LowByte(Held) != 0) ? Held : static_cast<int16_t>(Ticked);
        }
        case IndexThresholdRange:
            return RangeToValue(
                {ui->spinBoxThresholdRangeMin->value(), ui->spinBoxThresholdRangeMax->value()}, 0);
        case IndexOutputRange:
            return RangeToValue(
                {ui->spinBoxOutputRangeMin->value(), ui->spinBoxOutputRangeMax->value()},
                LockScale() ? static_cast<int>(LockOutputOffsetDb) : 0);
        case IndexControlFlags:
            return static_cast<int16_t>((Held & ~FrontPanelSwitchBits) | ShownFrontPanelSwitches());
        case IndexLimiterThreshold: return Tenths(ui->doubleSpinBoxLimiterThreshold->value());
        case IndexLimiterOutput:
            return OutputTenths(ui->doubleSpinBoxLimiterOutput->value(), LockScale());
        default: return Held;
    }
}

bool MainWindow::StoreLimiterSettings()
{
    if (!appDataHandler.connected)
        return false;
    const int Count = settingList.Count();

    // Everything that may go out is read before the first command.
    struct setting_write_t
    {
        uint8_t index;
        int16_t value;
    };
    std::vector<setting_write_t> Writes;
    for (uint8_t Index = IndexWeightFilter; Index <= IndexLimiterOutput; ++Index)
    {
        if (Index >= IndexThresholdRange && Count <= CountWithoutFrontPanel)
            break;
        if (Index >= IndexControlFlags && Count < CountWithLimiterControl)
            break;
        Writes.push_back({Index, SettingToStore(Index)});
    }

    for (const setting_write_t& Write : Writes)
    {
        const bool Ok =
            Write.index >= IndexThresholdRange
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
