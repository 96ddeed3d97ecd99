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
    std::fflush(stderr);
    FILE* pFile = std::tmpfile();
    const int Saved = dup(fileno(stderr));
    dup2(fileno(pFile), fileno(stderr));
    Action();
    std::fflush(stderr);
    dup2(Saved, fileno(stderr));
    close(Saved);
    QByteArray Text;
    std::rewind(pFile);
    char Buffer[256];
    size_t Read = 0;
    while ((Read = std::fread(Buffer, 1, sizeof(Buffer), pFile)) > 0)
        Text.append(Buffer, static_cast<int>(Read));
    std::fclose(pFile);
    return Text;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void diagnosticLine()
    {
        const QDateTime At(QDate(2019, 3, 28), QTime(14, 5, 9));
        QCOMPARE(DiagnosticLine(At, "abc"), QByteArray("20190328 14:05:09 | abc\n"));
    }

    void handlerWritesTextUnchanged()
    {
        const QString Text = "100% %s %d %n";
        QtMessageHandler Previous = qInstallMessageHandler(MessageHandler);
        const QByteArray Written = CaptureStandardError([&] {
            qWarning().noquote() << Text;
            qDebug("%s", "second");
        });
        qInstallMessageHandler(Previous);
        const QList<QByteArray> Lines = Written.split('\n');
        QCOMPARE(Lines.size(), 3); // two lines and what follows the last newline
        // Every type gives the same form: time, bar, text.
        QVERIFY(QRegularExpression("^\\d{8} \\d\\d:\\d\\d:\\d\\d \\| 100% %s %d %n$")
                    .match(QString::fromLatin1(Lines[0]))
                    .hasMatch());
        QVERIFY(Lines[1].endsWith(" | second"));
        QVERIFY(Lines[2].isEmpty());
    }

    void hexText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("text");
        QTest::newRow("forward") << QByteArray("\x0A\xFF", 2) << " " << false << "0A FF";
        QTest::newRow("reverse") << QByteArray("\x0A\xFF", 2) << " " << true << "FF 0A";
        QTest::newRow("one byte") << QByteArray("\x05", 1) << ":" << false << "05";
        QTest::newRow("empty") << QByteArray() << " " << false << "";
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
        qputenv("LIMITER_INSTALLER_NAME", "Installer Jo");
        QCOMPARE(InstallerName(), QString("Installer Jo"));
        // Empty counts as not set: the account's name instead.
        qputenv("LIMITER_INSTALLER_NAME", "");
        QVERIFY(!InstallerName().isEmpty());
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
        // clang-format off
        QTest::newRow("defaults")         << QStringList{"demo"} << true << 3 << -1 << -1 << false;
        QTest::newRow("all")              << QStringList{"demo", "--model", "ZPRLOCK", "--firmware", "45", "--features", "0x06", "--live", "-debug"} << true << 4 << 45 << 6 << true;
        QTest::newRow("lower-case name")  << QStringList{"demo", "--model", "zpr2ts"} << true << 1 << -1 << -1 << false;
        QTest::newRow("unknown code")     << QStringList{"demo", "--model", "7"} << true << 7 << -1 << -1 << false;
        QTest::newRow("bad name")         << QStringList{"demo", "--model", "ZPR9"} << false << 3 << -1 << -1 << false;
        QTest::newRow("firmware too big") << QStringList{"demo", "--firmware", "256"} << false << 3 << -1 << -1 << false;
        QTest::newRow("value missing")    << QStringList{"demo", "--features"} << false << 3 << -1 << -1 << false;
        QTest::newRow("grab")             << QStringList{"demo", "--grab", "w.png", "--live"} << true << 3 << -1 << -1 << true;
        QTest::newRow("grab without file") << QStringList{"demo", "--grab"} << false << 3 << -1 << -1 << false;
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
        demo_options_t Options;
        QString Error;
        QCOMPARE(ParseDemoOptions(arguments, Options, Error), ok);
        QCOMPARE(Error.isEmpty(), ok);
        if (ok)
        {
            QCOMPARE(Options.modelCode, model);
            QCOMPARE(Options.firmware, firmware);
            QCOMPARE(Options.features, features);
            QCOMPARE(Options.live, live);
            QCOMPARE(Options.debug, arguments.contains("-debug"));
            const int Grab = arguments.indexOf("--grab");
            QCOMPARE(Options.grabFile, Grab < 0 ? QString() : arguments.value(Grab + 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
