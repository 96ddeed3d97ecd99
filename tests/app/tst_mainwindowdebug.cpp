// The window started with "-debug": the debug tabs and the debug command after connecting.

#include <QtTest>

#include <QListWidget>
#include <QMutex>
#include <QStringList>
#include <QToolButton>

#include "platform/testswitches.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"

namespace
{
// The debug lines the window logged, from whichever thread.
QMutex g_LinesLock;
QStringList g_Lines;
QtMessageHandler g_PreviousHandler = nullptr;

void CollectDebugLine(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type == QtDebugMsg)
    {
        QMutexLocker Lock(&g_LinesLock);
        g_Lines << Text;
    }
    // QtTest's own handler still sees it, for ignoreMessage().
    g_PreviousHandler(Type, Context, Text);
}

QStringList DebugLines()
{
    QMutexLocker Lock(&g_LinesLock);
    return g_Lines;
}
} // namespace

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
        CWindowFixture F;
        F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
        F.StartWindow();
        CMainWindowAccess& Access = F.Access();
        QVERIFY(Access.DebugMode());
        QVERIFY(!Access.Ui().toolButtonTabDEBUG->isHidden());
        QVERIFY(!Access.Ui().toolButtonTabDEBUG2->isHidden());

        QVERIFY2(F.Connect(), F.Why());
        // The last request of the connect is 0xB8 with the value 0.
        const auto Requests = F.Limiter().GetRequests();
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

        // A debug report is one diagnostic line, once it has crossed the read thread and the
        // queued signal.
        const QString Line = "cmd:0xEF\trc:3\tcnt:2";
        QTest::ignoreMessage(QtDebugMsg, qPrintable(Line));
        g_PreviousHandler = qInstallMessageHandler(CollectDebugLine);
        const auto Restore = qScopeGuard([] { qInstallMessageHandler(g_PreviousHandler); });
        F.Limiter().SendDebugReport(3, {1, 2});
        QTRY_VERIFY_WITH_TIMEOUT(DebugLines().contains(Line), 10000);
    }
};

LIMITER_WIDGET_TEST_MAIN_WITH_ARGUMENT(TestMainWindowDebug, "-debug")

#include "tst_mainwindowdebug.moc"
