// Soak: the real window connected to a simulated limiter that streams its live events, with a
// store action every few seconds, for a given time. Meant for the AddressSanitizer build:
//   QT_QPA_PLATFORM=offscreen build/sanitize/bench/soak_window 600
// Prints the resident memory after warming up and at the end; exits non-zero when a store
// fails. The sanitizer reports errors and leaks itself.

#include "app/applicationlook.h"
#include "app/mainwindow.h"
#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace
{
constexpr int WarmUpMs = 30000;
constexpr int StorePeriodMs = 5000;

// Resident set size now, from /proc (peak figures would hide a slow growth).
long ResidentKb()
{
    QFile Status("/proc/self/status");
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmRSS:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    const int Seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    Q_INIT_RESOURCE(res);
    QApplication Application(argc, argv);
    ApplyApplicationLook();
    platform::SetRealDevicesEnabled(false);

    CSimulatedLimiter Limiter(CSimulatedLimiter::Zpr3Ts);
    Limiter.SetEventStream(true, false);
    int Stores = 0, Failures = 0;
    long WarmKb = 0;
    {
        MainWindow Window;
        auto* pUnlock = Window.findChild<QPushButton*>("pushButtonUnlock");
        auto* pStore = Window.findChild<QPushButton*>("pushButtonStoreTimeslots");
        QTimer Store;
        QObject::connect(&Store, &QTimer::timeout, [&] {
            if (pUnlock->isEnabled())
                pUnlock->click();
            pStore->click();
            ++Stores;
            if (Window.statusBar()->currentMessage()
                != "All limiter settings programmed succesfully.")
            {
                ++Failures;
                std::fprintf(stderr, "store %d: %s\n", Stores,
                             qPrintable(Window.statusBar()->currentMessage()));
            }
        });
        QTimer::singleShot(MainWindow::ConnectPeriodMs + 1000, [&] { Store.start(StorePeriodMs); });
        QTimer::singleShot(WarmUpMs, [&] { WarmKb = ResidentKb(); });
        QTimer::singleShot(Seconds * 1000, &Application, &QApplication::quit);
        Application.exec();
    }
    const long EndKb = ResidentKb();
    std::printf("soak %d s: %d stores, %d failed; resident %ld kB after %d s, %ld kB at the end "
                "(%+ld kB)\n",
                Seconds, Stores, Failures, WarmKb, WarmUpMs / 1000, EndKb, EndKb - WarmKb);
    return Failures == 0 && Stores > 0 ? 0 : 1;
}
