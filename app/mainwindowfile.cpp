// The settings file: the pages saved into an INI file and loaded back. The import reaches the
// limiter only through what its widgets do when their values change and the store it offers,
// and only where the settings can be stored: an unlocked editor on a connected limiter. What
// an import held back there goes with the first store after the unlock.

#include "app/mainwindow.h"

#include "app/modeltable.h"
#include "app/settingsfile.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QScopedValueRollback>

namespace
{
constexpr int DaysPerWeek = 7;
constexpr int SlotsPerDay = 3;

QString FileFilter()
{
    return MainWindow::tr("Movra Limiter files (*.zpr);;All files (*.* *)");
}
} // namespace

file_limiter_t MainWindow::IdentifiedLimiter() const
{
    const CSystemInfo& Info = appDataHandler.GetSystemInfo();
    file_limiter_t Limiter;
    Limiter.modelCode = modelCode;
    Limiter.sw = Info.sw;
    Limiter.features = Info.features;
    return Limiter;
}

bool MainWindow::CollectFileGroups(settings_file_t& File)
{
    const file_limiter_t Limiter = IdentifiedLimiter();
    const bool Lock = LockScale();

    file_values_t& Values = File[file_group_t::Limiter];
    Values.insert(KeyModel, modelName);
    Values.insert(KeyAutoDst, ui->checkBoxAutoAdjustForDST->isChecked());
    Values.insert(KeyThresholdRangeMin, ui->spinBoxThresholdRangeMin->value());
    Values.insert(KeyThresholdRangeMax, ui->spinBoxThresholdRangeMax->value());
    Values.insert(KeyOutputRangeMin, FileLevel(ui->spinBoxOutputRangeMin->value(), Lock));
    Values.insert(KeyOutputRangeMax, FileLevel(ui->spinBoxOutputRangeMax->value(), Lock));

    if (ExportWritesGroup(file_group_t::Softpanel, Limiter))
    {
        // As a store sends them: where the page does not show them, as this limiter holds them.
        const int16_t Flags = SettingToStore(IndexControlFlags);
        file_values_t& Panel = File[file_group_t::Softpanel];
        Panel.insert(KeyOutput, SettingToStore(IndexLimiterOutput) / 10.0);
        Panel.insert(KeyThreshold, SettingToStore(IndexLimiterThreshold) / 10.0);
        Panel.insert(KeyBypass, (Flags & 0x04) != 0);
        Panel.insert(KeyMic, (Flags & 0x02) != 0);
        Panel.insert(KeyEnable, (Flags & 0x01) != 0);
    }

    if (ExportWritesGroup(file_group_t::Peaklimiter, Limiter))
    {
        file_values_t& Peak = File[file_group_t::Peaklimiter];
        Peak.insert(KeyEnable, ui->groupBoxPeakLimiterSettings->isChecked());
        Peak.insert(KeyThreshold, ui->doubleSpinBoxSpeechLimiterThresholdOffset->value());
        Peak.insert(KeyTriggerLevel, ui->doubleSpinBoxSpeechLimiterTriggerLevel->value());
        Peak.insert(KeyAttackTime, ui->spinBoxSpeechLimiterAttackTime->value());
        Peak.insert(KeyReleaseTime, ui->spinBoxSpeechLimiterReleaseTime->value());
        Peak.insert(KeyReductionLevel, ui->doubleSpinBoxSpeechLimiterReductionLevel->value());
    }

    if (ExportWritesGroup(file_group_t::ZPR3Settings, Limiter))
    {
        file_values_t& Zpr3 = File[file_group_t::ZPR3Settings];
        // As a store sends it: the filter read until the box changes, no selection then 0.
        Zpr3.insert(KeyFilter, int(static_cast<uint8_t>(SettingToStore(IndexWeightFilter))));
        Zpr3.insert(KeyFinalWarningTime, ui->spinBoxSanctionTime->value());
        Zpr3.insert(KeyResetTime, ui->spinBoxSanctionResetTime->value());
    }

    if (ExportWritesGroup(file_group_t::Timeslots, Limiter))
    {
        file_values_t& Timeslots = File[file_group_t::Timeslots];
        for (int Day = 0; Day < DaysPerWeek; ++Day)
            for (int Slot = 0; Slot < SlotsPerDay; ++Slot)
            {
                int Minutes = 0;
                uint8_t Level = 0;
                ui->widgetTimeslotsWidget->GetTimeslot(Day, Slot, Minutes, Level);
                Timeslots.insert(TimeslotTimeKey(Day, Slot), Minutes);
                Timeslots.insert(TimeslotLevelKey(Day, Slot), int(Level));
            }
    }

    if (ExportWritesGroup(file_group_t::Bypasses, Limiter))
    {
        file_values_t& Bypasses = File[file_group_t::Bypasses];
        for (int i = 0; i < NumBypassWidgets; ++i)
        {
            // A disabled entry sets only its start day.
            bypass_entry_t Entry;
            if (!bypassWidgets[i]->GetBypass(Entry.start, Entry.end))
            {
                QMessageBox::critical(this, tr("Invalid Bypass setting detected"),
                                      QString("Configuration has not been saved!\n\nBypass %1 is "
                                              "not valid. Please fix the error first.")
                                          .arg(i + 1),
                                      QMessageBox::Ok);
                return false;
            }
            AddBypassKeys(Bypasses, i, Entry);
        }
    }
    return true;
}

void MainWindow::on_pushButtonExportToFile_clicked()
{
    CommitTypedValue();
    // Every value is collected before the dialog's event loop runs.
    settings_file_t File;
    if (!CollectFileGroups(File))
        return;
    const QString Chosen = QFileDialog::getSaveFileName(this, tr("Save Movra Limiter file as"),
                                                        QString(), FileFilter());
    if (Chosen.isEmpty())
        return;
    const QString FileName = SettingsFileName(Chosen);
    // Success only once the file is known to be written.
    if (WriteSettingsFile(FileName, File))
        ShowStatus("Limiter configuration has been saved successfully.", false);
    else
        ShowStatus(QString("Could not write the file %1.").arg(FileName), true);
}

void MainWindow::ApplyFileGroups(const settings_file_t& File)
{
    const file_limiter_t Limiter = IdentifiedLimiter();
    const bool Lock = LockScale();
    const QString FileModel = File[file_group_t::Limiter].value(KeyModel).toString();
    // A live value that no store may follow would stay in the limiter unasked: it waits for
    // the first store after the unlock instead.
    const bool HeldBack = !CanStore();
    const QScopedValueRollback<bool> Held(liveHeld, liveHeld || HeldBack);
    heldImport.pages = heldImport.pages || HeldBack;

    // Each value through its widget's setter, so that the change slots run as for an edit.
    const CFileGroupReader Values(file_group_t::Limiter, File[file_group_t::Limiter]);
    ui->checkBoxAutoAdjustForDST->setChecked(Values.Bool(KeyAutoDst));
    ui->spinBoxThresholdRangeMin->setValue(Values.Int(KeyThresholdRangeMin));
    ui->spinBoxThresholdRangeMax->setValue(Values.Int(KeyThresholdRangeMax));
    ui->spinBoxOutputRangeMin->setValue(ShownLevel(Values.Int(KeyOutputRangeMin), Lock));
    ui->spinBoxOutputRangeMax->setValue(ShownLevel(Values.Int(KeyOutputRangeMax), Lock));

    if (ImportAppliesGroup(file_group_t::Softpanel, FileModel, Limiter))
    {
        const CFileGroupReader Panel(file_group_t::Softpanel, File[file_group_t::Softpanel]);
        // Without the limiter-control feature the store sends these as read from the limiter,
        // so they must not go live either.
        const QScopedValueRollback<bool> Hidden(liveHeld, liveHeld || !HasLimiterControl());
        ui->doubleSpinBoxLimiterOutput->setValue(ShownLevel(Panel.Real(KeyOutput), Lock));
        ui->doubleSpinBoxLimiterThreshold->setValue(Panel.Real(KeyThreshold));
        ui->checkBoxLimiterBypass->setChecked(Panel.Bool(KeyBypass));
        ui->checkBoxLimiterMic->setChecked(Panel.Bool(KeyMic));
        // As a click on "Disable front panel": also sends the switches while connected.
        on_radioButtonLimiterDisableFrontPanel_clicked(Panel.Bool(KeyEnable));
        heldImport.softPanel = heldImport.softPanel || (HeldBack && HasLimiterControl());
    }

    if (ImportAppliesGroup(file_group_t::Peaklimiter, FileModel, Limiter))
    {
        const CFileGroupReader Peak(file_group_t::Peaklimiter, File[file_group_t::Peaklimiter]);
        ui->groupBoxPeakLimiterSettings->setChecked(Peak.Bool(KeyEnable));
        ui->doubleSpinBoxSpeechLimiterThresholdOffset->setValue(Peak.Real(KeyThreshold));
        ui->doubleSpinBoxSpeechLimiterTriggerLevel->setValue(Peak.Real(KeyTriggerLevel));
        ui->spinBoxSpeechLimiterAttackTime->setValue(Peak.Int(KeyAttackTime));
        ui->spinBoxSpeechLimiterReleaseTime->setValue(Peak.Int(KeyReleaseTime));
        ui->doubleSpinBoxSpeechLimiterReductionLevel->setValue(Peak.Real(KeyReductionLevel));
        heldImport.peakLimiter = heldImport.peakLimiter || HeldBack;
    }

    if (ImportAppliesGroup(file_group_t::ZPR3Settings, FileModel, Limiter))
    {
        const CFileGroupReader Zpr3(file_group_t::ZPR3Settings, File[file_group_t::ZPR3Settings]);
        // A value other than 1 or 2 leaves no selection.
        ui->comboBoxWeightFilter->setCurrentIndex(Zpr3.Int(KeyFilter) - 1);
        ui->spinBoxSanctionTime->setValue(Zpr3.Int(KeyFinalWarningTime));
        ui->spinBoxSanctionResetTime->setValue(Zpr3.Int(KeyResetTime));
    }

    if (ImportAppliesGroup(file_group_t::Timeslots, FileModel, Limiter))
    {
        const CFileGroupReader Timeslots(file_group_t::Timeslots, File[file_group_t::Timeslots]);
        // The editor holds the minutes within the day and the level at most 31.
        for (int Day = 0; Day < DaysPerWeek; ++Day)
            for (int Slot = 0; Slot < SlotsPerDay; ++Slot)
                ui->widgetTimeslotsWidget->SetTimeslot(
                    Day, Slot, Timeslots.Int(TimeslotTimeKey(Day, Slot)),
                    static_cast<uint8_t>(Timeslots.UInt(TimeslotLevelKey(Day, Slot)) & 0xFF));
    }

    if (ImportAppliesGroup(file_group_t::Bypasses, FileModel, Limiter))
    {
        const CFileGroupReader Bypasses(file_group_t::Bypasses, File[file_group_t::Bypasses]);
        for (int i = 0; i < NumBypassWidgets; ++i)
        {
            const bypass_entry_t Entry = BypassEntryFromFile(Bypasses, i);
            bypassWidgets[i]->SetBypass(Entry.start, Entry.end);
            // The zero end keeps the editor's previous date: say it is missing instead.
            if (Entry.endMissing)
                bypassWidgets[i]->SetEndMissing();
        }
    }
}

void MainWindow::on_pushButtonImportFromFile_clicked()
{
    const QString FileName =
        QFileDialog::getOpenFileName(this, tr("Open Movra Limiter file"), QString(), FileFilter());
    if (FileName.isEmpty())
        return;

    // The whole file is read before anything is applied; a bad model applies nothing, nor does
    // a file refused unread for its size.
    const settings_file_t File = ReadSettingsFile(FileName);
    if (!IsFileModelName(File[file_group_t::Limiter].value(KeyModel).toString()))
    {
        ShowStatus("Invalid Limiter configuration file!", true);
        return;
    }
    ApplyFileGroups(File);

    // Nothing is stored now: say why. Reloaded: a connect read the pages again meanwhile.
    const auto ShowWhyNotStored = [this](bool Reloaded) {
        if (!appDataHandler.connected)
            ShowStatus("Settings file read. No limiter connected.", false);
        else if (UnlockAvailable(appDataHandler.GetSystemInfo().modelCode))
            ShowStatus(Reloaded ? "Settings file not stored: the limiter's settings were read "
                                  "again. Open the file again to store it."
                                : "Settings file read. Unlock the limiter to store these settings.",
                       false);
        else
            ShowStatus("Settings file read. This limiter's settings cannot be changed.", false);
    };
    if (!CanStore())
    {
        // Instead of asking; nothing went live either.
        ShowWhyNotStored(false);
        return;
    }
    // A reconnect while the question is open locks the editor and reloads the pages: the
    // answer was given for a file that they no longer show.
    const unsigned LocksBefore = editorLocks;
    if (QMessageBox::question(this, tr("Store settings into limiter?"),
                              "The settings file has been read successfully. Do you want to store "
                              "all settings in the limiter now?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    if (editorLocks == LocksBefore)
        StoreAllSettings(); // writes its own messages
    else
        ShowWhyNotStored(true);
}
