#pragma once

#include <qwt_plot.h>

class CCurve;
class QwtPlotGrid;
class QwtPlotItem;

// The measured levels of the last three seconds: eight curves of 61 samples, 50 ms apart on
// the time axis, newest at x = 0. A checkable legend shows or hides each curve.
class CLimiterPlot : public QwtPlot
{
    Q_OBJECT

public:
    static constexpr int CurveCount = 8;
    static constexpr int HistorySize = 61;

    explicit CLimiterPlot(QWidget* parent = nullptr);

    // Values[i] (dB) becomes the newest sample of curve i; redraws at once.
    void AddSamples(const double Values[CurveCount]);

private slots:
    void showCurve(QwtPlotItem*, bool on);

private:
    struct Curve
    {
        CCurve* curve = nullptr;
        double history[HistorySize] = {}; // newest at index 0
    };

    QwtPlotGrid* plotGrid = nullptr;
    // The curves draw straight from these arrays (raw samples), so they never move.
    Curve curves[CurveCount];
    double timeAxis[HistorySize] = {};
    int sampleCount = 0;
};
