#pragma once

// What the fuzz targets that drive one window share: the application and the window, built once
// and hidden, and what a bypass editor must give back once it was loaded. Included by one
// source per program (it defines the sanitizer's defaults).

#include "app/mainwindow.h"
#include "platform/testswitches.h"
#include "protocol/wirerecords.h"
#include "tests/support/mainwindowaccess.h"
#include "widgets/bypasswidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QTime>

#include <cstdlib>
#include <ctime>

// Every input builds and drops many small toolkit objects: with ASan's default quarantine of
// 256 MiB each of them lands on a fresh page, which halves the inputs a second.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

namespace fuzzwindow
{

inline void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

// The application, once. Time stamps and the editors' dates are taken in local time, where a
// zone's skipped hour names no time: in one zone for every machine, a run finds the same. Only
// virtual devices: the machine's own stay out of the run.
inline void StartApplication(int* pArgc, char*** pArgv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication App(*pArgc, *pArgv);
    // Diagnostics of the window only slow a run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    platform::SetRealDevicesEnabled(false);
}

// The window shows itself a moment after construction; hidden, it paints nothing. Its own timers
// stay stopped (the access delivers them).
inline void StartWindow(std::unique_ptr<MainWindow>& pWindow,
                        std::unique_ptr<CMainWindowAccess>& pAccess)
{
    pWindow.reset(new MainWindow);
    pAccess.reset(new CMainWindowAccess(*pWindow));
    QElapsedTimer Shown;
    Shown.start();
    while (Shown.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pWindow->hide();
}

// A disabled entry: "Enable" unchecked, and only the start day 0 given back.
inline void CheckDisabled(CBypassWidget& Editor)
{
    Check(!Editor.findChild<QCheckBox*>("checkBoxEnable")->isChecked());
    bypass_point_t Start, End;
    Start.day = 1;
    Check(Editor.GetBypass(Start, End) && Start.day == 0);
}

// After SetBypass (HasTime) or SetBypassDateOnly of the points' dates: the entry as loaded,
// where its dates and times exist (what does not exist keeps what the editor held).
inline void CheckLoaded(CBypassWidget& Editor, const bypass_point_t& Start,
                        const bypass_point_t& End, bool HasTime)
{
    if (Start.day == 0 || Start.day == 255)
    {
        CheckDisabled(Editor);
        return;
    }
    Check(Editor.findChild<QCheckBox*>("checkBoxEnable")->isChecked());
    const bool Yearly = Start.year >= 100;
    Check(Editor.findChild<QCheckBox*>("checkBoxAnnualRepeat")->isChecked() == Yearly);

    const int ThisYear = QDate::currentDate().year();
    const int Century = ThisYear - ThisYear % 100;
    const int StartYear = Yearly ? ThisYear % 100 : Start.year;
    const int EndYear = Yearly ? ThisYear % 100 : End.year >= 100 ? Start.year : End.year;
    const QDate StartDate(Century + StartYear, Start.month, Start.day);
    const QDate EndDate(Century + EndYear, End.month, End.day);
    const QTime StartTime(Start.hour, Start.minute), EndTime(End.hour, End.minute);
    if (!StartDate.isValid() || !EndDate.isValid() || !StartTime.isValid() || !EndTime.isValid())
        return;
    const bool Valid =
        StartDate <= EndDate && !(HasTime && StartDate == EndDate && EndTime < StartTime);
    bypass_point_t GotStart, GotEnd;
    Check(Editor.GetBypass(GotStart, GotEnd) == Valid);
    if (!Valid)
        return;
    const uint8_t WantStartYear = Yearly ? 100 : static_cast<uint8_t>(StartYear);
    const uint8_t WantEndYear = Yearly ? 100 : static_cast<uint8_t>(EndYear);
    Check(GotStart.day == Start.day && GotStart.month == Start.month
          && GotStart.year == WantStartYear);
    Check(GotEnd.day == End.day && GotEnd.month == End.month && GotEnd.year == WantEndYear);
    if (HasTime)
        Check(GotStart.hour == Start.hour && GotStart.minute == Start.minute
              && GotEnd.hour == End.hour && GotEnd.minute == End.minute);
    bypass_date_t DateStart, DateEnd;
    Check(Editor.GetBypassDateOnly(DateStart, DateEnd));
    Check(DateStart.day == Start.day && DateStart.month == Start.month
          && DateStart.year == WantStartYear);
    Check(DateEnd.day == End.day && DateEnd.month == End.month && DateEnd.year == WantEndYear);
}

} // namespace fuzzwindow
