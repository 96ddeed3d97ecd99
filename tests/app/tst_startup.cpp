// Start-up pieces that need no window: the diagnostic line, hex texts, the installer's name and
// the demo's command line.

#include <QtTest>

#include "app/diagnostics.h"
#include "app/installername.h"
#include "demo/demooptions.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// Everything written to standard error while Action runs.
template <class F>
QByteArray CaptureStandardError(F Action)
{
    // Flushing first sends anything already buffered to the real standard error, so only what
    // Action writes ends up in the capture.
    std::fflush(stderr);
    // std::tmpfile gives an unnamed file that is removed when it is closed at the end of this
    // function.
    FILE* pFile = std::tmpfile();
    // A duplicate of the original descriptor is kept so it can be put back afterwards. dup2 then
    // points descriptor 2 at the temporary file, so both stdio and raw writes from Action land
    // there.
    const int Saved = dup(fileno(stderr));
    dup2(fileno(pFile), fileno(stderr));
    Action();
    // Without this second flush, text that Action left in stderr's buffer would reach the restored
    // terminal instead of the file.
    std::fflush(stderr);
    dup2(Saved, fileno(stderr));
    // The saved duplicate is no longer needed once descriptor 2 is restored; closing it keeps each
    // call from leaking a descriptor.
    close(Saved);
    QByteArray Text;
    // The writes went through a descriptor that shares the file's offset, so the offset sits at
    // the end; reading starts only after rewinding.
    std::rewind(pFile);
    char Buffer[256];
    size_t Read = 0;
    // Reads in 256-byte chunks until fread returns 0 at the end of the file.
    while ((Read = std::fread(Buffer, 1, sizeof(Buffer), pFile)) > 0)
        Text.append(Buffer, static_cast<int>(Read));
    std::fclose(pFile);
    return Text;
}
} // namespace

// Runs under QTEST_GUILESS_MAIN, so nothing here may need a window. The demo's window is only
// reached through a separate process.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void diagnosticLine()
    {
        const QDateTime At(QDate(2019, 3, 28), QTime(14, 5, 9));
        // The expected form is yyyyMMdd, a space, HH:mm:ss, " | ", the text and a newline. For
        // example, 28 March 2019 at 14:05:09 becomes "20190328 14:05:09 | abc\n".
        QCOMPARE(DiagnosticLine(At, "abc"), QByteArray("20190328 14:05:09 | abc\n"));
    }

    void handlerWritesTextUnchanged()
    {
        // The percent sequences show that the handler writes the message as given rather than
        // using it as a printf format.
        const QString Text = "100% %s %d %n";
        // The previous handler is kept and reinstalled afterwards. Otherwise every later test
        // would keep logging through MessageHandler.
        QtMessageHandler Previous = qInstallMessageHandler(MessageHandler);
        const QByteArray Written = CaptureStandardError([&] {
            qWarning().noquote() << Text;
            // A debug message sent through a format string checks that a second message type gets
            // the same line form.
            qDebug("%s", "second");
        });
        qInstallMessageHandler(Previous);
        const QList<QByteArray> Lines = Written.split('\n');
        // Splitting two newline-ended lines on '\n' gives three pieces, the last one empty.
        QCOMPARE(Lines.size(), 3); // two lines and what follows the last newline
        // Every type gives the same form: time, bar, text.
        QVERIFY(QRegularExpression("^\\d{8} \\d\\d:\\d\\d:\\d\\d \\| 100% %s %d %n$")
                    .match(QString::fromLatin1(Lines[0]))
                    .hasMatch());
        // Only the end is compared, because the time prefix depends on when the test runs.
        QVERIFY(Lines[1].endsWith(" | second"));
        QVERIFY(Lines[2].isEmpty());
    }

    void hexText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("text");
        // Each byte becomes two upper-case hex digits, and the bytes are joined by the separator.
        QTest::newRow("forward") << QByteArray("\x0A\xFF", 2) << " " << false << "0A FF";
        // Reversing changes the order of the bytes, not the digits inside a byte: 0A FF becomes FF
        // 0A.
        QTest::newRow("reverse") << QByteArray("\x0A\xFF", 2) << " " << true << "FF 0A";
        QTest::newRow("one byte") << QByteArray("\x05", 1) << ":" << false << "05";
        QTest::newRow("empty") << QByteArray() << " " << false << "";
        // A zero byte still gives "00", so three bytes with no separator give six digits.
        QTest::newRow("no separator") << QByteArray("\x12\x34\x00", 3) << "" << false << "123400";
        // The count is a byte: an array of 256 gives nothing.
        QTest::newRow("256 bytes") << QByteArray(256, '\x01') << " " << false << "";
    }

    void hexText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(bool, reverse);
        QFETCH(QString, text);
        QCOMPARE(ByteArrayToHexString(bytes, separator, reverse), text);
    }

    void fullNameFromGecos_data()
    {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("name");
        // The expected name is everything before the first comma, or the whole text when there is
        // no comma. So ",,," gives an empty name.
        QTest::newRow("name only") << "Ann Smith"
                                   << "Ann Smith";
        QTest::newRow("with rooms") << "Ann Smith,Room 4,,,"
                                    << "Ann Smith";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("rooms only") << ",,,"
                                    << "";
    }

    void fullNameFromGecos()
    {
        QFETCH(QString, gecos);
        QFETCH(QString, name);
        QCOMPARE(FullNameFromGecos(gecos), name);
    }

    void installerNameFromEnvironment()
    {
        // A non-empty value of this variable is returned as the name unchanged.
        qputenv("LIMITER_INSTALLER_NAME", "Installer Jo");
        QCOMPARE(InstallerName(), QString("Installer Jo"));
        // Empty counts as not set: the account's name instead.
        qputenv("LIMITER_INSTALLER_NAME", "");
        // Only non-emptiness is checked, because the account's name depends on the machine running
        // the test.
        QVERIFY(!InstallerName().isEmpty());
        // Removing the variable keeps later tests and reruns from seeing it.
        qunsetenv("LIMITER_INSTALLER_NAME");
    }

    void demoOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("features");
        QTest::addColumn<bool>("live");
        // The expected model, firmware, features and live values are checked only for rows that
        // succeed. A failing row needs only its error fragment.
        QTest::addColumn<QString>("error"); // what a refusal names
        // clang-format off
        QTest::newRow("defaults")         << QStringList{"demo"} << true << 3 << -1 << -1 << false << "";
        // ZPRLOCK maps to code 4, firmware is read as decimal 45, and features accept 0x hex, so
        // 0x06 gives 6.
        QTest::newRow("all")              << QStringList{"demo", "--model", "ZPRLOCK", "--firmware", "45", "--features", "0x06", "--live", "-debug"} << true << 4 << 45 << 6 << true << "";
        // Model names are matched without regard to case: zpr2ts gives code 1.
        QTest::newRow("lower-case name")  << QStringList{"demo", "--model", "zpr2ts"} << true << 1 << -1 << -1 << false << "";
        // A number that is not a name is taken as the code itself, even one no name maps to, such
        // as 7.
        QTest::newRow("unknown code")     << QStringList{"demo", "--model", "7"} << true << 7 << -1 << -1 << false << "";
        // "=" joins a value to its option, so ZPR2 gives code 0 and 0x80 gives 128.
        QTest::newRow("joined value")     << QStringList{"demo", "--model=ZPR2", "--features=0x80"} << true << 0 << -1 << 0x80 << false << "";
        QTest::newRow("bad name")         << QStringList{"demo", "--model", "ZPR9"} << false << 3 << -1 << -1 << false << "'ZPR9'";
        // Firmware must fit in a byte, so 256 is refused, and the refusal quotes the value.
        QTest::newRow("firmware too big") << QStringList{"demo", "--firmware", "256"} << false << 3 << -1 << -1 << false << "'256'";
        QTest::newRow("bad feature bits") << QStringList{"demo", "--features", "0x1z"} << false << 3 << -1 << -1 << false << "'0x1z'";
        // When an option's value is missing, the error quotes the option itself, dashes included.
        QTest::newRow("value missing")    << QStringList{"demo", "--features"} << false << 3 << -1 << -1 << false << "'--features'";
        QTest::newRow("grab")             << QStringList{"demo", "--grab", "w.png", "--live"} << true << 3 << -1 << -1 << true << "";
        QTest::newRow("grab without file") << QStringList{"demo", "--grab"} << false << 3 << -1 << -1 << false << "'--grab'";
        // An empty file name is refused; the row requires only that "--grab" appears in the error.
        QTest::newRow("grab empty file")  << QStringList{"demo", "--grab", ""} << false << 3 << -1 << -1 << false << "--grab";
        // A value is the option's, whatever it looks like.
        QTest::newRow("grab -debug")      << QStringList{"demo", "--grab", "-debug"} << true << 3 << -1 << -1 << false << "";
        // Unknown options are named without their leading dashes.
        QTest::newRow("misspelt option")  << QStringList{"demo", "--modle", "ZPR3"} << false << 3 << -1 << -1 << false << "'modle'";
        QTest::newRow("argument")         << QStringList{"demo", "ZPR3"} << false << 3 << -1 << -1 << false << "'ZPR3'";
        // A switch that takes no value is refused when "=" gives it one.
        QTest::newRow("value to a switch") << QStringList{"demo", "--live=yes"} << false << 3 << -1 << -1 << false << "'--live'";
        // The window's switch is "-debug" exactly.
        QTest::newRow("--debug")          << QStringList{"demo", "--debug"} << false << 3 << -1 << -1 << false << "'debug'";
        // The toolkit's own options, with their values, are the application object's.
        QTest::newRow("toolkit options")  << QStringList{"demo", "-platform", "offscreen", "-style", "Fusion", "-stylesheet=a.qss", "-reverse", "-qwindowgeometry", "800x600", "--model", "ZPR3", "-debug"} << true << 2 << -1 << -1 << false << "";
        // The toolkit reads "--name" as "-name"; "=" joins a value to -style, -stylesheet and -qmljsdebugger only.
        QTest::newRow("toolkit, double dash") << QStringList{"demo", "--platform", "offscreen", "--style", "Fusion", "--stylesheet=a.qss", "--reverse", "--qwindowgeometry", "800x600", "--display", ":0", "--qmljsdebugger=port:1234", "--model", "ZPR3", "-debug"} << true << 2 << -1 << -1 << false << "";
        // -qmljsdebugger also takes its value from the next argument when no "=" joins them.
        QTest::newRow("toolkit, joined")  << QStringList{"demo", "--style=Fusion", "-stylesheet=a.qss", "-qmljsdebugger", "port:1234", "--live"} << true << 3 << -1 << -1 << true << "";
        QTest::newRow("toolkit, = to platform") << QStringList{"demo", "--platform=offscreen"} << false << 3 << -1 << -1 << false << "'platform'";
        QTest::newRow("toolkit, = to switch") << QStringList{"demo", "--reverse=1"} << false << 3 << -1 << -1 << false << "'reverse'";
        // Removing one dash of three leaves "-platform", which is not recognised and is named in
        // the error.
        QTest::newRow("toolkit, 3 dashes") << QStringList{"demo", "---platform", "offscreen"} << false << 3 << -1 << -1 << false << "'-platform'";
        QTest::newRow("toolkit misspelt") << QStringList{"demo", "--platfrom", "offscreen"} << false << 3 << -1 << -1 << false << "'platfrom'";
        // "-style" as the last argument has no value to take, so the parse fails.
        QTest::newRow("toolkit value missing") << QStringList{"demo", "--live", "-style"} << false << 3 << -1 << -1 << false << "'-style'";
        QTest::newRow("help")             << QStringList{"demo", "--help"} << true << 3 << -1 << -1 << false << "";
        // Asking for help does not stop the rest of the line from being parsed: --live is still
        // set.
        QTest::newRow("short help")       << QStringList{"demo", "-h", "--live"} << true << 3 << -1 << -1 << true << "";
        // clang-format on
    }

    void demoOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(int, model);
        QFETCH(int, firmware);
        QFETCH(int, features);
        QFETCH(bool, live);
        QFETCH(QString, error);
        // A fresh Options and Error for each row, so no row depends on what an earlier one left
        // behind.
        demo_options_t Options;
        QString Error;
        QCOMPARE(ParseDemoOptions(arguments, Options, Error), ok);
        // The error must be empty exactly when parsing succeeds.
        QCOMPARE(Error.isEmpty(), ok);
        // For rows that succeed the fragment is empty, which every string contains.
        QVERIFY2(Error.contains(error), qPrintable(Error));
        // The demo prints the error followed by its hint on one line, so the text itself must hold
        // no newline.
        QVERIFY(!Error.contains('\n'));
        if (ok)
        {
            QCOMPARE(Options.modelCode, model);
            QCOMPARE(Options.firmware, firmware);
            QCOMPARE(Options.features, features);
            QCOMPARE(Options.live, live);
            // This shortcut holds for these rows because the only row with both -debug and --grab
            // uses "-debug" as the file name.
            QCOMPARE(Options.debug, arguments.contains("-debug") && !arguments.contains("--grab"));
            QCOMPARE(Options.help, arguments.contains("--help") || arguments.contains("-h"));
            const int Grab = arguments.indexOf("--grab");
            // QStringList::value returns an empty string past the end. Every successful --grab row
            // has a file after it, though.
            QCOMPARE(Options.grabFile, Grab < 0 ? QString() : arguments.value(Grab + 1));
        }
    }

    void demoOptionsHelpNamesEveryOption()
    {
        const QString Help = DemoOptionsHelp();
        // Each option accepted by ParseDemoOptions, plus the toolkit's -platform, must appear in
        // the help text.
        for (const char* pOption : {"-h, --help", "--model NAME|CODE", "--firmware N",
                                    "--features N", "--live", "--grab FILE", "-debug", "-platform"})
            QVERIFY2(Help.contains(pOption), pOption);
    }

    // The demo program itself: --help and a refusal end it before any window opens.
    void demoCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Every refusal ends with this hint after the error sentence.
        const QString Try = " Try limiter-demo --help.\n";
        // Help exits with 0, writes the whole help text to standard output and nothing to standard
        // error.
        QTest::newRow("help") << QStringList{"--help"} << 0 << DemoOptionsHelp() << "";
        // Refusals exit with 2, leave standard output empty and print one line to standard error.
        QTest::newRow("unknown option") << QStringList{"--modle", "ZPR3"} << 2 << ""
                                        << "limiter-demo: Unknown option 'modle'." + Try;
        QTest::newRow("bad model")
            << QStringList{"--model", "ZPR9", "--live"} << 2 << ""
            << "limiter-demo: --model: 'ZPR9' is not ZPR2, ZPR2TS, ZPR3, ZPR3TS, ZPRLOCK or a "
               "code from 0 to 255."
                   + Try;
        QTest::newRow("bad firmware")
            << QStringList{"--firmware", "4.5"} << 2 << ""
            << "limiter-demo: --firmware: '4.5' is not a byte (0 to 255, decimal or 0x hex)." + Try;
        QTest::newRow("grab without file") << QStringList{"-debug", "--grab"} << 2 << ""
                                           << "limiter-demo: Missing value after '--grab'." + Try;
        QTest::newRow("toolkit, = to platform") << QStringList{"--platform=offscreen"} << 2 << ""
                                                << "limiter-demo: Unknown option 'platform'." + Try;
        QTest::newRow("toolkit misspelt") << QStringList{"--platfrom", "offscreen"} << 2 << ""
                                          << "limiter-demo: Unknown option 'platfrom'." + Try;
        QTest::newRow("toolkit value missing")
            << QStringList{"--live", "--style"} << 2 << ""
            << "limiter-demo: Missing value after '--style'." + Try;
    }

    void demoCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess Demo;
        Demo.start(LIMITER_DEMO, arguments);
        // The demo gets 30 seconds; if it has not ended by then, the row fails.
        QVERIFY2(Demo.waitForFinished(30000), "the demo did not end");
        // A normal exit rules out a crash, so the exit code compared next is meaningful.
        QCOMPARE(Demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Demo.exitCode(), status);
        QCOMPARE(QString::fromLocal8Bit(Demo.readAllStandardOutput()), out);
        QCOMPARE(QString::fromLocal8Bit(Demo.readAllStandardError()), err);
    }

    // The toolkit's options and the window's "-debug" are not refused: without the offscreen
    // platform in the environment, "-platform offscreen" is what lets the window open here.
    void demoRunsWithToolkitOptionsAndDebug_data()
    {
        QTest::addColumn<QStringList>("toolkit");
        QTest::newRow("single dash")
            << QStringList{"-platform", "offscreen", "-style", "Fusion", "-reverse"};
        QTest::newRow("double dash") << QStringList{
            "--platform", "offscreen", "--style=Fusion", "--reverse", "--qwindowtitle", "Demo"};
    }

    void demoRunsWithToolkitOptionsAndDebug()
    {
        QFETCH(QStringList, toolkit);
        // The folder and the picture in it are removed when Folder goes out of scope.
        QTemporaryDir Folder;
        QVERIFY(Folder.isValid());
        const QString Picture = Folder.filePath("demo.png");
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        // With the platform variable and both display variables removed, the demo has no platform
        // except the one given on the command line.
        Environment.remove("QT_QPA_PLATFORM");
        Environment.remove("DISPLAY");
        Environment.remove("WAYLAND_DISPLAY");
        QProcess Demo;
        Demo.setProcessEnvironment(Environment);
        // The toolkit options come first and the demo's own after them, so both kinds are accepted
        // in one command line.
        Demo.start(LIMITER_DEMO,
                   toolkit + QStringList{"--model", "ZPR3", "--grab", Picture, "-debug"});
        QVERIFY2(Demo.waitForFinished(60000), "the demo did not end");
        QCOMPARE(Demo.exitStatus(), QProcess::NormalExit);
        // On failure, the message shown is whatever the demo wrote to standard error.
        QVERIFY2(Demo.exitCode() == 0, Demo.readAllStandardError().constData());
        // A null QImage has an invalid size, so this fails unless a readable picture was written
        // to the file.
        QVERIFY(QImage(Picture).size().isValid());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
