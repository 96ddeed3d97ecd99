#pragma once

// Helpers shared by the widget and window tests: the program's look, pictures and pixel
// comparisons.

#include "app/applicationlook.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <vector>

class QWidget;

// Where the tests leave their pictures: $LIMITER_ARTIFACT_DIR, or the current folder.
QString ArtifactPath(const QString& Name);

// Runs every layout request still pending, including those that running one posts in turn,
// so that geometry read or pictured afterwards is the final one, not that of before a change.
void SettleLayouts();

// The widget's picture once its layouts have settled.
bool SaveArtifact(QWidget* pWidget, const QString& Name);

QImage GrabImage(QWidget* pWidget);

// Every shown label and button in Root (itself included) narrower than its minimum size hint,
// which cuts its text, and every label with text lower than its lines need at its width (all of
// them for a word-wrapped one): one line each with the object name and both widths or heights,
// once the layouts have settled. What counts is what its parents show of it: one placed past a
// parent's edge is cut there, named with that parent; scrolled out of a scroll area's view up or
// down is not cut. Empty when every text fits. Exceptions: object names known to be cut.
QString CutTexts(QWidget* pRoot, const QStringList& Exceptions = {});

// Equal within a small tolerance per channel (antialiasing, gradient rounding).
bool SameColour(const QColor& A, const QColor& B, int Tolerance = 3);

// QTEST_MAIN with the program's look applied before the test object exists, so that the
// tests measure and picture the widgets in the font the program shows them in.
#define LIMITER_WIDGET_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication application(argc, argv);                                                      \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        ApplyApplicationLook();                                                                    \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The same with one more argument for the application object, as the program gets it from its
// command line (such as "-debug"); QtTest gets only the arguments it knows.
#define LIMITER_WIDGET_TEST_MAIN_WITH_ARGUMENT(TestObject, Argument)                               \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        std::vector<char*> arguments(argv, argv + argc);                                           \
        char extra[] = Argument;                                                                   \
        arguments.push_back(extra);                                                                \
        int count = static_cast<int>(arguments.size());                                            \
        QApplication application(count, arguments.data());                                         \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        ApplyApplicationLook();                                                                    \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
