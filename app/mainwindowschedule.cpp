// The schedule, the bypass calendar, the user data and the clock, and the one store action.

#include "app/mainwindow.h"

#include "app/modeltable.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"

#include <QLocale>
#include <QMenu>

namespace
{
// Reads and writes the limiter's weekly timeslots, bypass calendar, user data and clock, and runs
// the single store action shared by every store button. Each read or store first checks the
// calendar info against what the editors hold, 7 days of 3 slots or NumBypassWidgets bypasses, and
// stops at the first failed transfer. StoreAllSettings sends held import values, user data,
// bypasses, limiter settings and timeslots in that order, ending at the first failure. The clone
// menu copies one day's slots onto another in the editor only.
constexpr int DaysPerWeek = 7;
constexpr int SlotsPerDay = 3;
constexpr int MinutesPerHour = 60;
const char* const NotSupportedStyle = "color: black;font:bold;";

// Any other day or slot count would not fit the editor's 7 by 3 grid, so reads and stores refuse
// it.
bool ScheduleLayoutKnown(const calendar_info_t& Info)
{
    return Info.timeslotDays == DaysPerWeek && Info.slotsPerDay == SlotsPerDay;
}
} // namespace

// Asks about the code from the last system info read, not about the window's modelCode.
bool MainWindow::HasTimeslots() const
{
    // The connected limiter's model decides, also for a code the window does not know.
    return UnlockAvailable(appDataHandler.GetSystemInfo().modelCode);
}

bool MainWindow::RetrieveTimeslots()
{
    if (!appDataHandler.connected)
        return false;
    // A model without timeslots counts as success, so StoreAllSettings and other callers carry on.
    if (!HasTimeslots())
    {
        ui->labelCurrentTimeslot->setText("Timeslots are not support by this Limiter model.");
        ui->labelCurrentTimeslot->setStyleSheet(NotSupportedStyle);
        return true;
    }
    // Clears the not-supported style an earlier limiter may have left.
    ui->labelCurrentTimeslot->setStyleSheet(QString());

    calendar_info_t Info;
    // Ok gates every later step, so a failure at any point skips the rest.
    bool Ok = appDataHandler.GetCalendarInfo(&Info) && ScheduleLayoutKnown(Info);
    if (Ok)
        ShowCurrentTimeslot(Info.activeDay, Info.activeSlot);
    // Days already read stay in the editor when a later one fails.
    for (int Day = 0; Ok && Day < DaysPerWeek; ++Day)
    {
        timeslot_entry_t Slots[SlotsPerDay];
        Ok = appDataHandler.GetTimeslots(static_cast<uint8_t>(Day), Slots);
        // Hour 7 and minute 30 reach the editor as 450 minutes.
        for (int Slot = 0; Ok && Slot < SlotsPerDay; ++Slot)
            ui->widgetTimeslotsWidget->SetTimeslot(
                Day, Slot, Slots[Slot].hour * MinutesPerHour + Slots[Slot].minute,
                Slots[Slot].level);
    }
    if (!Ok)
        ShowStatus("Failed to retrieve timeslot settings.", true);
    return Ok;
}

bool MainWindow::RetrieveBypasses()
{
    if (!appDataHandler.connected)
        return false;
    if (!HasTimeslots())
    {
        ui->labelCurrentBypass->setText("Bypasses are not support by this Limiter model.");
        ui->labelCurrentBypass->setStyleSheet(NotSupportedStyle);
        return true;
    }
    ui->labelCurrentBypass->setStyleSheet(QString());

    calendar_info_t Info;
    // The limiter's bypass count must equal the number of widgets.
    bool Ok = appDataHandler.GetCalendarInfo(&Info) && Info.bypassCount == NumBypassWidgets;
    if (Ok)
        ShowCurrentBypass(Info.activeBypass);
    for (int i = 0; Ok && i < NumBypassWidgets; ++i)
    {
        const auto Index = static_cast<uint8_t>(i);
        // bypassHasTime picks point or date-only transfers for every bypass alike.
        if (Info.bypassHasTime != 0)
        {
            bypass_point_t Points[2];
            Ok = appDataHandler.GetBypass(Index, Points);
            if (Ok)
                bypassWidgets[i]->SetBypass(Points[0], Points[1]);
        }
        else
        {
            bypass_date_t Dates[2];
            Ok = appDataHandler.GetBypassDateOnly(Index, Dates);
            if (Ok)
                bypassWidgets[i]->SetBypassDateOnly(Dates[0], Dates[1]);
        }
    }
    if (!Ok)
        ShowStatus("Failed to retrieve bypass settings.", true);
    return Ok;
}

bool MainWindow::RetrieveUserData()
{
    if (!appDataHandler.connected)
        return false;
    if (!HasTimeslots())
    {
        ui->labelUserdataTimestamp->setText("This Limiter model cannot be configured through USB.");
        ui->labelUserdataUsername->setText(QString());
        return true;
    }
    QDateTime Timestamp;
    QString Installer;
    if (!appDataHandler.GetUserData(Timestamp, Installer))
    {
        ShowStatus("Failed to retrieve userdata.", true);
        return false;
    }
    ui->labelUserdataTimestamp->setText(Timestamp.toString("dddd, dd MMMM yyyy  hh:mm:ss"));
    ui->labelUserdataUsername->setText(Installer);
    return true;
}

bool MainWindow::StoreUserData()
{
    if (!appDataHandler.connected || locked)
        return false;
    // Once an unlock.
    if (userDataStored)
        return true;
    // A failed write relocks editing, which also ends StoreAllSettings here.
    if (!appDataHandler.SetUserData(installerName))
    {
        LockEditing(true);
        ShowStatus("Failed to store user data. Limiter is now locked again.", true);
        return false;
    }
    userDataStored = true;
    return true;
}

// Validates and sends each bypass in index order; an invalid one or a failed send stops the loop
// with earlier ones sent but not committed, since CommitBypasses runs only after all are sent.
bool MainWindow::StoreBypasses()
{
    if (!appDataHandler.connected)
        return false;
    calendar_info_t Info;
    if (!appDataHandler.GetCalendarInfo(&Info) || Info.bypassCount != NumBypassWidgets)
    {
        ShowStatus("Failed to set bypass calender.", true);
        return false;
    }
    for (int i = 0; i < NumBypassWidgets; ++i)
    {
        const auto Index = static_cast<uint8_t>(i);
        bool Valid = false;
        bool Sent = false;
        if (Info.bypassHasTime != 0)
        {
            bypass_point_t Start, End;
            Valid = bypassWidgets[i]->GetBypass(Start, End);
            Sent = Valid && appDataHandler.SetBypass(Index, Start, End);
        }
        else
        {
            bypass_date_t Start, End;
            Valid = bypassWidgets[i]->GetBypassDateOnly(Start, End);
            Sent = Valid && appDataHandler.SetBypassDateOnly(Index, Start, End);
        }
        if (!Valid)
        {
            ShowStatus(QString("Bypass %1 is not valid. Please fix the error.").arg(i + 1), true);
            return false;
        }
        if (!Sent)
        {
            ShowStatus("Failed to transfer bypass data.", true);
            return false;
        }
    }
    if (!appDataHandler.CommitBypasses())
    {
        ShowStatus("Failed to store bypass data.", true);
        return false;
    }
    ShowStatus("Bypasses programmed succesfully.", false);
    return true;
}

bool MainWindow::StoreTimeslots()
{
    if (!appDataHandler.connected)
        return false;
    calendar_info_t Info;
    if (!appDataHandler.GetCalendarInfo(&Info) || !ScheduleLayoutKnown(Info))
    {
        ShowStatus("Failed to set timeslots.", true);
        return false;
    }
    for (int Day = 0; Day < DaysPerWeek; ++Day)
    {
        timeslot_entry_t Slots[SlotsPerDay];
        for (int Slot = 0; Slot < SlotsPerDay; ++Slot)
        {
            int Minutes = 0;
            uint8_t Level = 0;
            ui->widgetTimeslotsWidget->GetTimeslot(Day, Slot, Minutes, Level);
            // 450 minutes from the editor become minute 30 and hour 7.
            Slots[Slot].minute = static_cast<uint8_t>(Minutes % MinutesPerHour);
            Slots[Slot].hour = static_cast<uint8_t>(Minutes / MinutesPerHour);
            Slots[Slot].level = Level;
        }
        // Each day goes in one call with its three slots; nothing is stored until CommitTimeslots.
        if (!appDataHandler.SetTimeslots(static_cast<uint8_t>(Day), Slots[0], Slots[1], Slots[2]))
        {
            ShowStatus("Failed to transfer timeslot data.", true);
            return false;
        }
    }
    if (!appDataHandler.CommitTimeslots())
    {
        ShowStatus("Failed to store timeslot data.", true);
        return false;
    }
    ShowStatus("Timeslots programmed succesfully.", false);
    return true;
}

bool MainWindow::StoreAllSettings()
{
    if (!appDataHandler.connected)
        return false;
    // Takes text still typed in the focused box, so its live send runs and the parts below read
    // the value shown.
    CommitTypedValue();
    // The first part that fails ends the action, its own message shown; nothing is undone.
    if (!SendHeldImport() || !StoreUserData() || !StoreBypasses() || !StoreLimiterSettings()
        || !StoreTimeslots())
        return false;
    ShowStatus("All limiter settings programmed succesfully.", false);
    return true;
}

// Every store button runs the whole store, not only its own page.
void MainWindow::on_pushButtonStoreLimiterSettings_clicked()
{
    StoreAllSettings();
}

void MainWindow::on_pushButtonStoreTimeslots_clicked()
{
    StoreAllSettings();
}

// No widget of this name exists, so nothing calls it; it stores like the others.
void MainWindow::on_pushButtonStoreTimeslots_2_clicked()
{
    StoreAllSettings();
}

void MainWindow::on_pushButtonStoreBypasses_clicked()
{
    StoreAllSettings();
}

void MainWindow::on_pushButtonStorePeakLimiterSettings_clicked()
{
    StoreAllSettings();
}

void MainWindow::on_pushButtonSyncTime_clicked()
{
    if (!appDataHandler.connected)
        return;
    // A failure keeps the previous message.
    if (appDataHandler.SetClock(QDateTime::currentDateTime()))
        ShowStatus("Limiter clock is now synchronized.", false);
    // The first clock setting after an unlock writes the installer's name too.
    StoreUserData();
}

// Offers every day but DestDay; SourceDays keeps each action's day in menu order, so an action's
// index maps to its source: for DestDay 2 the entries are days 0, 1, 3, 4, 5, 6, and the fourth
// action clones day 4. Day 0 takes Qt's day 1, Monday.
void MainWindow::slot_ShowCloneFromTimeslotContextMenu(int DestDay, QPoint MousePos)
{
    if (DestDay < 0)
        return;
    QMenu Menu(this);
    QList<int> SourceDays;
    for (int Day = 0; Day < DaysPerWeek; ++Day)
    {
        if (Day == DestDay)
            continue;
        Menu.addAction("Clone from "
                       + QLocale::system().standaloneDayName(Day + 1, QLocale::LongFormat));
        SourceDays << Day;
    }
    // A reconnect while the menu is open locks the editor and reloads it: the choice was
    // made for a schedule that is no longer shown.
    const unsigned LocksBefore = editorLocks;
    const QAction* pChosen = Menu.exec(MousePos);
    if (pChosen != nullptr && editorLocks == LocksBefore)
        CloneTimeslotDay(SourceDays.at(Menu.actions().indexOf(const_cast<QAction*>(pChosen))),
                         DestDay);
}

// Changes the editor only; nothing reaches the limiter until a store.
void MainWindow::CloneTimeslotDay(int sourceDay, int destDay)
{
    for (int Slot = 0; Slot < SlotsPerDay; ++Slot)
    {
        int Minutes = 0;
        uint8_t Level = 0;
        ui->widgetTimeslotsWidget->GetTimeslot(sourceDay, Slot, Minutes, Level);
        ui->widgetTimeslotsWidget->SetTimeslot(destDay, Slot, Minutes, Level);
    }
}
