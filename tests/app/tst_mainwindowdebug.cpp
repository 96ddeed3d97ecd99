// The window started with "-debug": the debug tabs and the debug command after connecting.

#include <QtTest>

#include <QToolButton>

#include "app/mainwindow.h"
#include "platform/virtualhid.h"
#include "simulator/simulatedlimiter.h"
#include "tests/support/mainwindowaccess.h"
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
    }
};

// The application object gets "-debug" as the program would; QtTest gets the arguments it knows.
int main(int argc, char* argv[])
{
    std::vector<char*> Arguments(argv, argv + argc);
    char Debug[] = "-debug";
    Arguments.push_back(Debug);
    int Count = static_cast<int>(Arguments.size());
    QApplication Application(Count, Arguments.data());
    TestMainWindowDebug Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_mainwindowdebug.moc"
