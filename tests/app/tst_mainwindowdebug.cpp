// The window started with "-debug": the debug tabs and the debug command after connecting.

#include <QtTest>

#include <QListWidget>
#include <QToolButton>

#include "app/mainwindow.h"
#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"
#include "tests/support/mainwindowaccess.h"
#include "tests/support/widgettestsupport.h"
#include "ui_mainwindow.h"

class TestMainWindowDebug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
    }

    void debugTabsAndCommandAfterConnecting()
    {
        CSimulatedLimiter Limiter(CSimulatedLimiter::Zpr3Ts);
        MainWindow Window;
        CMainWindowAccess Access(Window);
        QVERIFY(Access.DebugMode());
        QVERIFY(!Access.Ui().toolButtonTabDEBUG->isHidden());
        QVERIFY(!Access.Ui().toolButtonTabDEBUG2->isHidden());

        Access.Tick(CMainWindowAccess::Timer::Connect);
        QVERIFY(Access.Handler().connected);
        // The last request of the connect is 0xB8 with the value 0.
        const auto Requests = Limiter.GetRequests();
        QVERIFY(!Requests.empty());
        QCOMPARE(int(Requests.back().cmd), 0xB8);
        QCOMPARE(Requests.back().payload, std::vector<uint8_t>{0});

        // The clock and inverted-lines events become list lines in debug mode.
        Access.Event(0x44, 0x0A1F);
        Access.Event(0x41, 1234);
        QCOMPARE(Access.Ui().listWidgetDebug2Events->count(), 2);
        QCOMPARE(Access.Ui().listWidgetDebug2Events->item(0)->text(),
                 QString("EV_CLK_DST_PERIOD_START\tdata:2591 (0x0A1F) 31-10"));
        QCOMPARE(Access.Ui().listWidgetDebug2Events->item(1)->text(),
                 QString("EV_AI_INVERTED_LINES_DETECTOR\tdata:1234 (0x04D2) (enough signal, "
                         "test will begin shortly...)"));

        // A debug report is one diagnostic line.
        QTest::ignoreMessage(QtDebugMsg, "cmd:0xEF\trc:3\tcnt:2");
        Limiter.SendDebugReport(3, {1, 2});
        QTest::qWait(500); // the report crosses the read thread and the queued signal
    }
};

LIMITER_WIDGET_TEST_MAIN_WITH_ARGUMENT(TestMainWindowDebug, "-debug")

#include "tst_mainwindowdebug.moc"
