// The schedule, calendar, user data and clock through the whole stack, and the one store
// action: what the window reads after connecting and what crosses the wire when it stores.

#include <QtTest>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include "app/settingsfile.h"
#include "platform/testswitches.h"
#include "tests/support/localzone.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "tests/support/wirerecordsupport.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"
#include "widgets/timeslotswidget.h"

namespace
{
using Bypass = CSimulatedLimiter::Bypass;

// A plausible week: doors at 10:00, quieter from 22:30, muted from 24:00.
void FillSchedule(CSimulatedLimiter& Limiter)
{
    // Each day gets three slots as minute, hour, level triples, with the first level equal to the
    // day index. For example, day 3 slot 0 reads back as 10*60+0 = 600 minutes at level 3, and
    // slot 2 of any day is hour 24, so 1440 minutes at level 31.
    for (uint8_t Day = 0; Day < 7; ++Day)
        Limiter.SetTimeslots(Day, {0, 10, uint8_t(Day), 30, 22, 6, 0, 24, 31});
    // Christmas every year, a festival with times, the rest disabled.
    Limiter.SetBypass(0, {0, 0, 24, 12, 100, 59, 23, 26, 12, 100});
    // Only entries 0 and 1 are set, as minute, hour, day, month, year for the start and then the
    // end. Entries 2 to 9 stay unset, and the full store expects entry 9 to go back as ten zero
    // bytes.
    Limiter.SetBypass(1, {0, 18, 1, 7, 27, 0, 2, 3, 7, 27});
}

// Returns the command byte of every request the simulated limiter has logged, in order. Tests call
// ClearLog first so the list holds only the traffic of the action under test.
std::vector<uint8_t> Commands(CWindowFixture& F)
{
    std::vector<uint8_t> List;
    for (const auto& Request : F.Limiter().GetRequests())
        List.push_back(Request.cmd);
    return List;
}

// Widens an entry to ints so two entries compare element by element and a mismatch prints as
// numbers.
QList<int> Bytes(const Bypass& Entry)
{
    return QList<int>(Entry.begin(), Entry.end());
}
} // namespace

// Needed so Bypass can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Bypass)

class TestMainWindowSchedule : public QObject
{
    Q_OBJECT

private:
    // The schedule and user data must be in the simulator before the window starts, because
    // Connect reads them. The user data fields are expected to show as 2019-03-28 14:05.
    bool ConnectTo(uint8_t Model)
    {
        F.PlugLimiter(Model);
        FillSchedule(F.Limiter());
        F.Limiter().SetUserData({5, 14, 28, 3, 19, 3}, "Ann Smith");
        F.StartWindow();
        return F.Connect();
    }
    // Clearing the log after the unlock leaves only the store traffic for Commands to check. The
    // result is true only when the connect succeeded and the window reports itself unlocked.
    bool ConnectAndUnlock(uint8_t Model = CSimulatedLimiter::Zpr3Ts)
    {
        if (!ConnectTo(Model))
            return false;
        F.Ui().pushButtonUnlock->click();
        F.Limiter().ClearLog();
        return !F.Access().Locked();
    }
    Ui_MainWindow& Ui() { return F.Ui(); }

    // One fixture serves every test; cleanup resets it after each test function and each data row.
    CWindowFixture F;

private slots:
    // Real devices are switched off so only the simulated limiter answers. The installer name set
    // here is what the store writes as user data, checked through GetUserName.
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
        qputenv("LIMITER_INSTALLER_NAME", "Installer Jo");
    }
    // Qt runs this after every test function and every data row, so no limiter, window or log
    // carries over.
    void cleanup() { F.Reset(); }

    void readsAfterConnecting()
    {
        QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
        int Minutes = -1;
        uint8_t Level = 0;
        // Day 3, slot 0: hour 10, minute 0 gives 600, and the level byte is the day index.
        Ui().widgetTimeslotsWidget->GetTimeslot(3, 0, Minutes, Level);
        QCOMPARE(Minutes, 600);
        QCOMPARE(int(Level), 3);
        // Slot 2 of day 6 holds hour 24, which the widget shows as 1440 minutes, not wrapped to 0.
        Ui().widgetTimeslotsWidget->GetTimeslot(6, 2, Minutes, Level);
        QCOMPARE(Minutes, 1440);
        QCOMPARE(int(Level), 31);
        bypass_point_t Start, End;
        // Editor 1 shows entry 1: start hour 18 and end day 3, as FillSchedule wrote them.
        QVERIFY(F.Access().BypassWidget(1)->GetBypass(Start, End));
        QCOMPARE(int(Start.hour), 18);
        QCOMPARE(int(End.day), 3);
        QCOMPARE(Ui().labelUserdataUsername->text(), QString("Ann Smith"));
        QCOMPARE(
            Ui().labelUserdataTimestamp->text(),
            QDateTime(QDate(2019, 3, 28), QTime(14, 5)).toString("dddd, dd MMMM yyyy  hh:mm:ss"));
        // A model with timeslots leaves the style empty; models without them get black bold text,
        // as modelsWithoutTimeslots checks.
        QCOMPARE(Ui().labelCurrentTimeslot->styleSheet(), QString());
        QCOMPARE(Ui().labelCurrentBypass->text(), QString("None"));
    }

    // The stamp shows the limiter's fields, also in an hour the local zone skips or repeats.
    void userDataStampInAnyLocalZone_data() { zonetest::AddZoneRows(); }
    // Each row's date and time are formatted separately and joined. The label must show the
    // limiter's fields as given, even where a skipped or repeated local hour would shift a
    // converted time. The row first checks that the zone really changes, so the test cannot pass
    // on a zone with no such hour.
    void userDataStampInAnyLocalZone()
    {
        const zonetest::CZoneRow Row;
        QVERIFY2(Row.ZoneChanges(), "no daylight saving change: zone data missing?");
        F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
        F.Limiter().SetUserData(Row.Fields(), "Ann Smith");
        F.StartWindow();
        QVERIFY2(F.Connect(), F.Why());
        QCOMPARE(Ui().labelUserdataTimestamp->text(),
                 Row.Date.toString("dddd, dd MMMM yyyy") + "  " + Row.Time.toString("hh:mm:ss"));
    }

    void fullStoreAfterOneUnlock()
    {
        // The unlock leaves the log empty, so the sequence below starts with the store itself.
        QVERIFY2(ConnectAndUnlock(), F.Why());
        Ui().pushButtonStoreBypasses->click();
        // The expected message keeps the window's spelling.
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
        QVERIFY(!F.StatusIsFailure());

        // The full store sends the user name (0x21) and then runs three stages. The bypass stage
        // is 0x40, ten entries as 0x45, and 0x46 to store. The settings stage is nine 0x06. The
        // timeslot stage is 0x40, seven days as 0x42, and 0x43 to store. That is 31 commands,
        // whichever stage the button names.
        std::vector<uint8_t> Expected = {0x21, 0x40};
        Expected.insert(Expected.end(), 10, 0x45);
        Expected.push_back(0x46);
        Expected.insert(Expected.end(), 9, 0x06);
        Expected.push_back(0x40);
        Expected.insert(Expected.end(), 7, 0x42);
        Expected.push_back(0x43);
        QCOMPARE(Commands(F), Expected);
        // The name written is the LIMITER_INSTALLER_NAME value set in initTestCase, not the one
        // read from the limiter.
        QCOMPARE(F.Limiter().GetUserName(), std::string("Installer Jo"));

        // Days go out in order with the day index in rc and nine payload bytes each.
        const auto Days = F.Requests(0x42);
        for (size_t Day = 0; Day < Days.size(); ++Day)
        {
            QCOMPARE(int(Days[Day].rc), int(Day));
            QCOMPARE(int(Days[Day].cnt), 9);
        }
        // 24:00 goes out as hour 24.
        QCOMPARE(Days[6].payload, (std::vector<uint8_t>{0, 10, 6, 30, 22, 6, 0, 24, 31}));
        // What was read is what goes back; disabled entries as zeros.
        const auto Entries = F.Requests(0x45);
        // Entry 0 goes back byte for byte as FillSchedule set it, including its year byte of 100.
        QCOMPARE(Entries[0].payload,
                 (std::vector<uint8_t>{0, 0, 24, 12, 100, 59, 23, 26, 12, 100}));
        QCOMPARE(Entries[9].payload, std::vector<uint8_t>(10, 0));
        // The simulator's stored day 6 matches what was sent, so the store reached the device
        // state and not only the log.
        QCOMPARE(F.Limiter().GetTimeslots(6),
                 (CSimulatedLimiter::DaySlots{0, 10, 6, 30, 22, 6, 0, 24, 31}));

        // The second store of the same unlock leaves the user data alone.
        F.Limiter().ClearLog();
        Ui().pushButtonStoreTimeslots->click();
        // The only difference on the second store is the missing leading 0x21: the name is sent
        // once per unlock.
        Expected.erase(Expected.begin());
        QCOMPARE(Commands(F), Expected);
    }

    // All four store buttons run the same full store. Each must end with exactly one 0x43 and the
    // success message. The log and status bar are cleared per button so one button's result cannot
    // satisfy the next.
    void everyStoreButtonStoresAll()
    {
        QVERIFY2(ConnectAndUnlock(), F.Why());
        for (QPushButton* pButton :
             {Ui().pushButtonStoreLimiterSettings, Ui().pushButtonStorePeakLimiterSettings,
              Ui().pushButtonStoreTimeslots, Ui().pushButtonStoreBypasses})
        {
            F.Limiter().ClearLog();
            F.Window().statusBar()->clearMessage();
            pButton->click();
            QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
            QCOMPARE(F.CountCommand(0x43), size_t(1));
        }
    }

    void invalidBypassStopsTheStore()
    {
        QVERIFY2(ConnectAndUnlock(), F.Why());
        // Editor 4 ends before it starts.
        F.Access().BypassWidget(3)->SetBypass(BypassPoint(0, 12, 10, 5, 26),
                                              BypassPoint(0, 12, 9, 5, 26));
        // Editor index 3 is reported as "Bypass 4": the message counts from one.
        QVERIFY(!F.Access().BypassWidget(3)->Validate());
        Ui().pushButtonStoreBypasses->click();
        QCOMPARE(F.Status(), QString("Bypass 4 is not valid. Please fix the error."));
        QVERIFY(F.StatusIsFailure());
        // Entries 0 to 2 were transferred before entry 3 failed validation. Validation therefore
        // happens entry by entry during the transfer, and nothing after the failing entry is sent:
        // no 0x46, no settings, no days.
        QCOMPARE(F.CountCommand(0x45), size_t(3));
        QCOMPARE(F.CountCommand(0x46), size_t(0));
        QCOMPARE(F.CountCommand(0x06), size_t(0));
        QCOMPARE(F.CountCommand(0x42), size_t(0));
    }

    // The simulator is given a full ten-byte entry, but with HasTime off only the date fields
    // count. Start day 5 and end day 9 reach the date-only editor.
    void dateOnlyCalendar()
    {
        F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
        F.Limiter().SetBypassHasTime(false);
        F.Limiter().SetBypass(2, {0, 0, 5, 6, 26, 0, 0, 9, 6, 26});
        F.StartWindow();
        QVERIFY2(F.Connect(), F.Why());
        bypass_date_t Start, End;
        QVERIFY(F.Access().BypassWidget(2)->GetBypassDateOnly(Start, End));
        QCOMPARE(int(Start.day), 5);
        QCOMPARE(int(End.day), 9);
        QCOMPARE(F.Requests(0x44)[2].cnt, uint8_t(0)); // the read asks, the reply carries six

        Ui().pushButtonUnlock->click();
        F.Limiter().ClearLog();
        // Unlock then clear, so the bypass stage below is counted from the start of the store.
        Ui().pushButtonStoreBypasses->click();
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
        const auto Entries = F.Requests(0x45);
        // In date-only mode all ten entries go out with six bytes each: day, month and year for
        // the start and the end. Unset entries go out as six zeros.
        QCOMPARE(Entries.size(), size_t(10));
        for (const auto& Entry : Entries)
            QCOMPARE(int(Entry.cnt), 6);
        QCOMPARE(Entries[2].payload, (std::vector<uint8_t>{5, 6, 26, 9, 6, 26}));
        QCOMPARE(Entries[0].payload, std::vector<uint8_t>(6, 0));
    }

    // Each row holds an entry the editor cannot show and the file strings Save must write for it.
    // The strings take the form yy-MM-dd_hh:mm; for example {30, 10, 31, 2, 26, ...} saves as
    // 26-02-31_10:30. The impossible day, hour or minute is kept as is.
    void unshowableBypassKeptAsRead_data()
    {
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<Bypass>("held");
        QTest::addColumn<QString>("savedStart");
        QTest::addColumn<QString>("savedEnd");
        QTest::newRow("31 February")
            << true << Bypass{30, 10, 31, 2, 26, 0, 2, 1, 3, 26} << "26-02-31_10:30"
            << "26-03-01_02:00";
        QTest::newRow("31 April at the end")
            << true << Bypass{30, 10, 1, 4, 26, 0, 2, 31, 4, 26} << "26-04-01_10:30"
            << "26-04-31_02:00";
        QTest::newRow("hour 25") << true << Bypass{0, 25, 24, 12, 26, 0, 2, 26, 12, 26}
                                 << "26-12-24_25:00"
                                 << "26-12-26_02:00";
        QTest::newRow("minute 61")
            << true << Bypass{61, 10, 24, 12, 26, 0, 2, 26, 12, 26} << "26-12-24_10:61"
            << "26-12-26_02:00";
        // Date-only entries come without times and are saved with the editor's fixed 00:59.
        QTest::newRow("date only, 31 February")
            << false << Bypass{0, 0, 31, 2, 26, 0, 0, 5, 3, 26} << "26-02-31_00:59"
            << "26-03-05_00:59";
    }

    // One window meets a limiter whose entry 1 the editor shows, then one whose entry 1 holds a
    // date or time that does not exist, then the first again.
    void unshowableBypassKeptAsRead()
    {
        QFETCH(bool, hasTime);
        QFETCH(Bypass, held);
        QFETCH(QString, savedStart);
        QFETCH(QString, savedEnd);
        using Timer = CMainWindowAccess::Timer;
        // A showable entry, 24 December 10:30 to 26 December 02:00 in year 26, used before and
        // after the held one.
        const Bypass Shown = {30, 10, 24, 12, 26, 0, 2, 26, 12, 26};
        // Unplugs the limiter when one is connected and drives the watchdog twice, so each Meet
        // starts from a dropped connection. It then plugs a fresh simulator whose entry 0 is the
        // given one.
        auto Meet = [&](bool HasTime, const Bypass& Entry) {
            if (F.Access().Handler().connected)
            {
                F.UnplugLimiter();
                F.Access().Tick(Timer::Watchdog);
                F.Access().Tick(Timer::Watchdog);
            }
            F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
            F.Limiter().SetKeepAlivePeriod(0);
            F.Limiter().SetBypassHasTime(HasTime);
            F.Limiter().SetBypass(0, Entry);
            return F.Connect();
        };
        F.StartWindow();
        QVERIFY2(Meet(true, Shown), F.Why());
        // The same window now meets the held entry. The editor still shows the earlier limiter's
        // entry, so the feedback label is what marks it.
        QVERIFY2(Meet(hasTime, held), F.Why());
        QLabel* pFeedback = F.Access().BypassWidget(0)->findChild<QLabel*>("labelFeedback");
        QCOMPARE(pFeedback->text(), QString("Impossible date or time: kept as read."));
        Ui().toolButtonTabBypassCalender->click();
        // The bypass tab is opened before checking, so the check sees the editor as shown.
        QCOMPARE(CutTexts(F.Access().BypassWidget(0)), QString());
        // Only one row saves a screenshot.
        if (QByteArray(QTest::currentDataTag()) == "31 February")
            QVERIFY(SaveArtifact(&F.Window(), "window-bypass-kept-as-read.png"));

        // An unchanged store gives the limiter its own entry back, and a Save the same.
        Ui().pushButtonUnlock->click();
        Ui().pushButtonStoreBypasses->click();
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
        // Storing without edits returns exactly the held bytes, not the entry the editor last
        // showed.
        QCOMPARE(Bytes(F.Limiter().GetBypass(0)), Bytes(held));
        settings_file_t File;
        // Save collects the held fields as text, impossible values included.
        QVERIFY(F.Access().CollectFileGroups(File));
        const file_values_t& Saved = File[file_group_t::Bypasses];
        QCOMPARE(Saved.value(BypassStartKey(0)).toString(), savedStart);
        QCOMPARE(Saved.value(BypassEndKey(0)).toString(), savedEnd);

        // The next limiter's entry ends the mark.
        QVERIFY2(Meet(true, Shown), F.Why());
        // Meeting a showable entry clears the mark, and the editor shows that entry.
        QCOMPARE(pFeedback->text(), QString());
        bypass_point_t Start, End;
        QVERIFY(F.Access().BypassWidget(0)->GetBypass(Start, End));
        QCOMPARE(QString("%1 %2").arg(BypassPointText(Start), BypassPointText(End)),
                 QString("26-12-24_10:30 26-12-26_02:00"));
    }

    void failedUserDataLocksAgain()
    {
        QVERIFY2(ConnectAndUnlock(), F.Why());
        // The fault makes the 0x21 user-name write fail.
        F.Limiter().InjectFault(CSimulatedLimiter::Fault::RcZero, 0, 1, 0x21);
        Ui().pushButtonStoreTimeslots->click();
        // A failed name write stops the store before any bypass, settings or timeslot command, and
        // the window locks again. Store buttons are disabled and unlock is enabled.
        QCOMPARE(F.Status(), QString("Failed to store user data. Limiter is now locked again."));
        QVERIFY(F.StatusIsFailure());
        QVERIFY(F.Access().Locked());
        QVERIFY(!Ui().pushButtonStoreTimeslots->isEnabled());
        QVERIFY(Ui().pushButtonUnlock->isEnabled());
        QCOMPARE(Commands(F), std::vector<uint8_t>{0x21});

        // Locked: the store ends at once, without a message; unlocking sends the name again.
        F.Limiter().ClearLog();
        // The button is enabled by hand to reach the locked path that the window normally hides.
        Ui().pushButtonStoreTimeslots->setEnabled(true);
        F.Window().statusBar()->clearMessage();
        Ui().pushButtonStoreTimeslots->click();
        QCOMPARE(F.Status(), QString());
        QVERIFY(Commands(F).empty());
        Ui().pushButtonUnlock->click();
        Ui().pushButtonStoreTimeslots->click();
        // The new unlock makes the next store send the name first again.
        QCOMPARE(Commands(F).front(), uint8_t(0x21));
    }

    // count is how many commands of that kind succeed before the fault hits. For example, "0x45 of
    // entry 5" lets entries 0 to 4 pass and fails the sixth 0x45. Only the settings failure is
    // shown without the failure style.
    void storeFailures_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("count"); // the fault hits this one of its kind
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("red");
        QTest::newRow("first 0x40") << 0x40 << 0 << "Failed to set bypass calender." << true;
        QTest::newRow("0x45 of entry 5") << 0x45 << 5 << "Failed to transfer bypass data." << true;
        QTest::newRow("0x46") << 0x46 << 0 << "Failed to store bypass data." << true;
        QTest::newRow("0x06") << 0x06 << 2 << "Failed to set limiter settings." << false;
        QTest::newRow("0x42 of day 3") << 0x42 << 3 << "Failed to transfer timeslot data." << true;
        QTest::newRow("0x43") << 0x43 << 0 << "Failed to store timeslot data." << true;
    }

    void storeFailures()
    {
        QFETCH(int, cmd);
        QFETCH(int, count);
        QFETCH(QString, message);
        QFETCH(bool, red);
        QVERIFY2(ConnectAndUnlock(), F.Why());
        F.Limiter().InjectFaultAfter(count, CSimulatedLimiter::Fault::RcZero, 0, 1, cmd);
        Ui().pushButtonStoreLimiterSettings->click();
        QCOMPARE(F.Status(), message);
        QCOMPARE(F.StatusIsFailure(), red);
        // Nothing goes out after the failing command.
        const auto Sent = Commands(F);
        QCOMPARE(int(Sent.back()), cmd);
        // The failing command is both the last one sent and the count+1-th of its kind.
        QCOMPARE(std::count(Sent.begin(), Sent.end(), uint8_t(cmd)), long(count + 1));
    }

    // Model numbers 0 and 2 are models without timeslots or bypasses.
    void modelsWithoutTimeslots_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("ZPR2") << 0;
        QTest::newRow("ZPR3") << 2;
    }

    void modelsWithoutTimeslots()
    {
        QFETCH(int, model);
        QVERIFY2(ConnectTo(uint8_t(model)), F.Why());
        QCOMPARE(Ui().labelCurrentTimeslot->text(),
                 QString("Timeslots are not support by this Limiter model."));
        QCOMPARE(Ui().labelCurrentTimeslot->styleSheet(), QString("color: black;font:bold;"));
        QCOMPARE(Ui().labelCurrentBypass->text(),
                 QString("Bypasses are not support by this Limiter model."));
        QCOMPARE(Ui().labelUserdataTimestamp->text(),
                 QString("This Limiter model cannot be configured through USB."));
        QCOMPARE(Ui().labelUserdataUsername->text(), QString());
        // None of the reads for user data, calendars, days or entries is sent to these models.
        for (uint8_t Cmd : {0x20, 0x40, 0x41, 0x44})
            QCOMPARE(F.CountCommand(Cmd), size_t(0));
        // Locked for good: the store ends without a message or a command.
        F.Limiter().ClearLog();
        // Enabled by hand: the store still ends at once, leaving the connect message and sending
        // nothing.
        Ui().pushButtonStoreLimiterSettings->setEnabled(true);
        Ui().pushButtonStoreLimiterSettings->click();
        QCOMPARE(F.Status(), QString("Connected to Limiter."));
        QVERIFY(Commands(F).empty());
    }

    // The read order is: the first 0x40 for timeslots, seven 0x41 days, a second 0x40 for
    // bypasses, ten 0x44 entries, then 0x20 for user data. count picks which occurrence gets no
    // reply, and the message tells the timeslot and bypass phases apart.
    void failedReadEndsTheConnect_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("calendar") << 0x40 << 0 << "Failed to retrieve timeslot settings.";
        QTest::newRow("day 4") << 0x41 << 4 << "Failed to retrieve timeslot settings.";
        QTest::newRow("bypass calendar") << 0x40 << 1 << "Failed to retrieve bypass settings.";
        QTest::newRow("bypass 9") << 0x44 << 9 << "Failed to retrieve bypass settings.";
        QTest::newRow("user data") << 0x20 << 0 << "Failed to retrieve userdata.";
    }

    void failedReadEndsTheConnect()
    {
        QFETCH(int, cmd);
        QFETCH(int, count);
        QFETCH(QString, message);
        F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
        F.Limiter().InjectFaultAfter(count, CSimulatedLimiter::Fault::NoReply, 0, 1, cmd);
        F.StartWindow(CWindowFixture::ReplyLimit::Program);
        QVERIFY(!F.Connect());
        QCOMPARE(F.Status(), message);
        QVERIFY(F.StatusIsFailure());
        QVERIFY(!F.Access().Handler().connected);
        // The connect stops at the unanswered command; nothing follows it.
        QCOMPARE(int(Commands(F).back()), cmd);
        // Reading writes nothing but the threshold and output the settings page sends back.
        for (uint8_t Sent : Commands(F))
            QVERIFY2(Sent == 0x00 || Sent == 0x04 || Sent == 0x20 || Sent == 0x40 || Sent == 0x41
                         || Sent == 0x44 || Sent == 0x50 || Sent == 0x51,
                     qPrintable(QString::number(Sent, 16)));
        // After a failed read the same window can connect again.
        QVERIFY2(F.Connect(), F.Why());
    }

    void clock()
    {
        QVERIFY2(ConnectAndUnlock(), F.Why());
        // Clock sync sends 0x02 with the current date; byte 3 carries the month.
        Ui().pushButtonSyncTime->click();
        QCOMPARE(F.Status(), QString("Limiter clock is now synchronized."));
        // The first clock setting after an unlock writes the installer's name too.
        QCOMPARE(Commands(F), (std::vector<uint8_t>{0x02, 0x21}));
        const auto Clock = F.Requests(0x02).front().payload;
        QCOMPARE(int(Clock[3]), QDate::currentDate().month());

        // Once an unlock: the next clock setting sends the clock alone.
        F.Limiter().ClearLog();
        Ui().pushButtonSyncTime->click();
        QCOMPARE(Commands(F), std::vector<uint8_t>{0x02});
    }

    void failingClockStillStoresUserData()
    {
        QVERIFY2(ConnectAndUnlock(), F.Why());
        F.Window().statusBar()->showMessage("before");
        // A failed clock write leaves the status bar untouched, yet the name write still follows.
        F.Limiter().InjectFault(CSimulatedLimiter::Fault::RcZero, 0, 1, 0x02);
        Ui().pushButtonSyncTime->click();
        QCOMPARE(F.Status(), QString("before"));
        QCOMPARE(Commands(F), (std::vector<uint8_t>{0x02, 0x21}));
    }

    void cloneMenu()
    {
        QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
        // Friday is widget day 4: slot 0 set to 08:00 at level 7, so its slots differ from
        // Wednesday's.
        Ui().widgetTimeslotsWidget->SetTimeslot(4, 0, 480, 7); // Friday
        F.Limiter().ClearLog();
        QStringList Offered;
        // Queued before the emit, so it runs once the popup shows. The result is checked only
        // after the emit returns, with the menu closed by Return.
        QTimer::singleShot(0, [&] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(pMenu != nullptr);
            for (QAction* pAction : pMenu->actions())
                Offered << pAction->text();
            SaveArtifact(pMenu, "window-clone-menu.png");
            // Friday is the fourth entry when Wednesday is left out.
            pMenu->setActiveAction(pMenu->actions().at(3));
            QTest::keyClick(pMenu, Qt::Key_Return);
        });
        // Clicking day 2 offers clone sources for all other days. Widget days run from 0 on
        // Monday, while QLocale days run from 1, so the offer skips QLocale day 3. Action 3 is
        // QLocale day 5, which is Friday, widget day 4.
        emit Ui().widgetTimeslotsWidget->sig_DayNameClicked(2,
                                                            F.Window().mapToGlobal(QPoint(50, 50)));

        QStringList Expected;
        for (int Day : {1, 2, 4, 5, 6, 7})
            Expected << "Clone from "
                            + QLocale::system().standaloneDayName(Day, QLocale::LongFormat);
        QCOMPARE(Offered, Expected);
        // All three slots of Wednesday now equal Friday's. Cloning is local only and sends no
        // command.
        for (int Slot = 0; Slot < 3; ++Slot)
        {
            int From = 0, To = 0;
            uint8_t FromLevel = 0, ToLevel = 0;
            Ui().widgetTimeslotsWidget->GetTimeslot(4, Slot, From, FromLevel);
            Ui().widgetTimeslotsWidget->GetTimeslot(2, Slot, To, ToLevel);
            QCOMPARE(To, From);
            QCOMPARE(ToLevel, FromLevel);
        }
        QVERIFY(Commands(F).empty());
    }

    void cloneMenuDismissed()
    {
        // No limiter connected: the window alone, with its default schedule.
        F.StartWindow();
        int Before = 0;
        uint8_t Level = 0;
        Ui().widgetTimeslotsWidget->GetTimeslot(0, 0, Before, Level);
        // Closing the popup without choosing must leave day 0 unchanged.
        QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
        emit Ui().widgetTimeslotsWidget->sig_DayNameClicked(0, QPoint(10, 10));
        int After = 0;
        Ui().widgetTimeslotsWidget->GetTimeslot(0, 0, After, Level);
        QCOMPARE(After, Before);
        // No day: no menu at all.
        emit Ui().widgetTimeslotsWidget->sig_DayNameClicked(-1, QPoint(10, 10));
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    void pictures()
    {
        QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
        // Two events are fed to the window before the timeslot and bypass tabs are saved as
        // screenshots.
        F.Access().Event(0x11, 0x0201);
        F.Access().Event(0x10, 1);
        Ui().toolButtonTabTimeslotSettings->click();
        QVERIFY(SaveArtifact(&F.Window(), "window-timeslots.png"));
        Ui().toolButtonTabBypassCalender->click();
        QVERIFY(SaveArtifact(&F.Window(), "window-bypasses.png"));
    }
};

// Builds main for the widget test from this class.
LIMITER_WIDGET_TEST_MAIN(TestMainWindowSchedule)
#include "tst_mainwindowschedule.moc"
