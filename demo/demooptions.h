#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// What limiter-demo simulates, from its command line.
struct demo_options_t
{
    int modelCode = 3; // ZPR3TS
    int firmware = -1; // -1: the simulator's own
    int features = -1; // -1: the simulator's own
    bool live = false; // a stream of levels, lamps and clock events
    bool debug = false; // "-debug": the window's switch, and debug measurements in the stream
    QString grabFile; // a picture of the window once it is connected, then the demo ends
    bool help = false; // -h or --help: print DemoOptionsHelp() and end
};

// Reads --model NAME|CODE, --firmware N, --features N (decimal or 0x hex), --live,
// --grab FILE and -h/--help. "-debug", exactly so, is the window's switch; the toolkit's own
// options, in the forms it takes (-platform NAME, --platform NAME, --style=NAME, ...), are left
// to the application object. False with a one-line Error for an unknown option or argument, a
// missing value or a bad one.
bool ParseDemoOptions(const QStringList& Arguments, demo_options_t& Options, QString& Error);

// What --help prints: every option with its meaning.
QString DemoOptionsHelp();
