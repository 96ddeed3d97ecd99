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
};

// Reads --model NAME|CODE, --firmware N, --features N (decimal or 0x hex), --live and
// --grab FILE; other arguments ("-debug" among them) are the window's. False with a one-line Error for a bad value.
bool ParseDemoOptions(const QStringList& Arguments, demo_options_t& Options, QString& Error);
