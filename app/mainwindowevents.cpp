// What the limiter sends on its own: events and debug reports.

#include "app/mainwindow.h"

#include "app/levelconversions.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"

#include <QDebug>
#include <QDial>

// Runs on every event, with the pause button and the firmware version from the system info
// steering EventAction. Word carries the panel's unsigned readings, and Data carries the signed
// levels in tenths.
void MainWindow::slot_pAsyncEvent(CAppDataHandler*, ev_event_t Event)
{
    const uint8_t Id = Event.id;
    const int16_t Data = Event.data;
    const auto Word = static_cast<uint16_t>(Data);
    CFrontPanelZprLimiterWidget* pPanel = ui->widgetFrontPanel;
    switch (EventAction(Id, ui->pushButtonPause->isChecked(),
                        appDataHandler.GetSystemInfo().GetFirmwareVersion()))
    {
        case event_action_t::Drop: break;
        case event_action_t::KeepAlive: keepAliveSeen = true; break;
        case event_action_t::CurrentBypass: ShowCurrentBypass(Word); break;
        // The high byte is the day and the low byte the slot: 0x0201 shows day 2 as "..., slot 2".
        case event_action_t::CurrentTimeslot: ShowCurrentTimeslot(Word >> 8, Word & 0xFF); break;
        case event_action_t::StatusLamps: pPanel->SetStatusLeds(Word & 0xFF); break;
        case event_action_t::TimeslotLamps: pPanel->SetTimeslotLeds(Word & 0xFF); break;
        case event_action_t::ClockWord:
        case event_action_t::ClockColon:
            // Both ids share one case because the clock display needs the stored word and colon
            // together; the id not received keeps its last value.
            if (Id == 0x32)
                clockValue = Word;
            else
                clockColon = Word != 0;
            pPanel->SetClock(clockValue, clockColon);
            ui->widgetTimeslotsWidget->SetCurrentTime(ClockMinutes(clockValue));
            break;
        case event_action_t::LeftLevel: pPanel->SetLeftLevel(Word); break;
        case event_action_t::RightLevel: pPanel->SetRightLevel(Word); break;
        case event_action_t::Reduction: pPanel->SetReduction(Word); break;
        // Tenths become dB here: -95 shows "-9.5dB" and sets the dial to -95.
        case event_action_t::Threshold: ShowThreshold(Data / 10.0); break;
        case event_action_t::Output: ShowOutput(Data / 10.0); break;
        case event_action_t::InvertedLines:
        {
            bool Shown = false;
            // The label changes only for values below 2, while the debug list gets every value.
            if (InvertedLinesShown(Data, Shown))
                invertedLinesLabel->setVisible(Shown);
            if (debugMode)
                ui->listWidgetDebug2Events->addItem(InvertedLinesText(Data));
            break;
        }
        case event_action_t::MicrophoneDetect:
            // Only the low 10 bits are shown.
            ui->label_MOVRA_MIC_DETECT_ADC->setText(QString::number(Word & 0x3FF));
            break;
        case event_action_t::ClockListLine:
            if (debugMode)
                ui->listWidgetDebug2Events->addItem(ClockListLine(Id, Word));
            break;
        case event_action_t::Level: pPanel->SetLevel(Word); break;
        case event_action_t::FastLevel: pPanel->SetFastLevel(Word); break;
        case event_action_t::AlarmLevel: pPanel->SetAlarmLevel(Word); break;
        case event_action_t::DebugMeasurement: DebugMeasurement(Id, Data); break;
    }
}

void MainWindow::ShowThreshold(double Value)
{
    ui->labelCurrentThresholdDB->setText(DecibelText(Value));
    thresholdRangeDial->setValue(DialValue(Value));
}

void MainWindow::ShowOutput(double Value)
{
    // The lock model's output travels 120 dB lower: data -300 shows "90.0dB" and sets the dial to
    // 900.
    if (LockScale())
        Value += LockOutputOffsetDb;
    ui->labelCurrentOutputDB->setText(DecibelText(Value));
    outputRangeDial->setValue(DialValue(Value));
}

void MainWindow::DebugMeasurement(uint8_t Id, int16_t Data)
{
    // This is never null, because EventAction returns DebugMeasurement only for 0xE0 to 0xEB and
    // each of those has a row.
    const debug_measurement_t* pMeasurement = FindDebugMeasurement(Id);
    if (pMeasurement->plotCurve >= 0)
        plotSamples[pMeasurement->plotCurve] = Data / 10.0;
    // The plot moves once a set, with the latest value of every curve.
    if (Id == EventAdvancePlot)
        ui->widgetPlot->AddSamples(plotSamples);
    (ui->*(pMeasurement->pLabel))->setText(QString::number(Data));
    // 0xE4 and 0xE5 have already fed the peak labels and curves above; the label shows the raw
    // word, not dB.
    if (Id == EventLogLineStart)
        DebugLogStart(debugLine, static_cast<uint16_t>(Data));
    else if (Id == EventLogLineEnd)
    {
        const QString Line = DebugLogEnd(debugLine, static_cast<uint16_t>(Data));
        // A null line means no marked start came before this end.
        if (!Line.isNull())
            ui->plainTextEditDEBUG->appendPlainText(Line);
    }
}

void MainWindow::ShowCurrentTimeslot(int day, int slot)
{
    ui->labelCurrentTimeslot->setText(CurrentTimeslotText(day, slot));
    ui->widgetTimeslotsWidget->SetActiveTimeslot(day, slot);
}

void MainWindow::ShowCurrentBypass(int index)
{
    // Every widget is cleared first, so at most one is active; all ten must exist before events
    // arrive.
    for (CBypassWidget* pBypass : bypassWidgets)
        pBypass->SetActive(false);
    ui->labelCurrentBypass->setText(CurrentBypassText(index));
    // An index outside 0 to 9 leaves none active, and the label reads "None".
    if (index >= 0 && index < NumBypassWidgets)
        bypassWidgets[index]->SetActive(true);
}

void MainWindow::slot_pAsyncDebug(CAppDataHandler*, CAppReplyReport Report)
{
    // Reports reach the message handler's stderr line only in debug mode.
    if (debugMode)
        qDebug().noquote() << QString::asprintf("cmd:0x%02X\trc:%d\tcnt:%d", Report.GetCmd(),
                                                Report.GetRc(), Report.GetCnt());
}
