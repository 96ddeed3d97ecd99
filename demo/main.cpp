// limiter-demo: the configuration window against a simulated limiter in the same process, for
// trying every page without a limiter.

#include "app/applicationlook.h"
#include "app/diagnostics.h"
#include "app/mainwindow.h"
#include "demo/demooptions.h"
#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace
{
constexpr int GrabDelayMs = 5000;
} // namespace

int main(int argc, char* argv[])
{
    QStringList Arguments;
    for (int i = 0; i < argc; ++i)
        Arguments << QString::fromLocal8Bit(argv[i]);
    demo_options_t Options;
    QString Error;
    // Before the application object: neither the options nor a bad one need a display.
    if (!ParseDemoOptions(Arguments, Options, Error))
    {
        std::fprintf(stderr, "limiter-demo: %s Try limiter-demo --help.\n", qPrintable(Error));
        return 2;
    }
    if (Options.help)
    {
        std::fputs(qPrintable(DemoOptionsHelp()), stdout);
        return 0;
    }

    Q_INIT_RESOURCE(res);
    QApplication Application(argc, argv);
    InstallMessageHandler();
    ApplyApplicationLook();

    // Only the simulated limiter is found, not a real one that may be plugged in.
    platform::SetRealDevicesEnabled(false);
    CSimulatedLimiter Limiter(static_cast<uint8_t>(Options.modelCode));
    if (Options.firmware >= 0)
        Limiter.SetFirmwareVersion(static_cast<uint8_t>(Options.firmware));
    if (Options.features >= 0)
        Limiter.SetFeatureBits(static_cast<uint8_t>(Options.features));
    if (Options.live)
        Limiter.SetEventStream(true, Options.debug);

    int Result = 0;
    {
        MainWindow Window;
        if (!Options.grabFile.isEmpty())
        {
            // After the first connect tick and a few seconds of events.
            QTimer::singleShot(GrabDelayMs, &Window, [&] {
                if (!Window.grab().save(Options.grabFile))
                {
                    std::fprintf(stderr, "limiter-demo: could not write %s\n",
                                 qPrintable(Options.grabFile));
                    Application.exit(1);
                    return;
                }
                Application.quit();
            });
        }
        Result = Application.exec();
    }
    return Result;
}
