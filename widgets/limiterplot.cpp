/*
 * Draws eight antialiased level curves over a white rounded canvas with a dashed grid and a
 * checkable legend. The constructor builds every curve from the style table and fills one shared
 * time axis. AddSamples pushes one new value onto each curve's history and points the curves at
 * those arrays again before redrawing. A legend click goes through a lambda to showCurve, which
 * sets both the item's visibility and its legend mark.
 */
#include "widgets/limiterplot.h"

#include "widgets/curve.h"

#include <QPen>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>

namespace
{

// zBelowDefault is subtracted from the curve's default z value; a larger number puts the curve
// further back.
struct CurveStyle
{
    const char* title;
    Qt::GlobalColor colour;
    int zBelowDefault;
};

// Threshold on top, left peak under it, the rest under both.
const CurveStyle curveStyles[CLimiterPlot::CurveCount] = {
    {"Threshold", Qt::red, 0},          {"Left peak", Qt::blue, 1},
    {"Right peak", Qt::black, 2},       {"Fast (sum)", Qt::darkGreen, 2},
    {"Average (sum)", Qt::green, 2},    {"Reduction", Qt::magenta, 2},
    {"Total reduction", Qt::yellow, 2}, {"mic (adc)", Qt::red, 2},
};

} // namespace

CLimiterPlot::CLimiterPlot(QWidget* parent)
    : QwtPlot(parent)
{
    setCanvasBackground(QBrush(Qt::white));
    if (QwtPlotCanvas* pCanvas = qobject_cast<QwtPlotCanvas*>(canvas()))
        pCanvas->setBorderRadius(10.0);
    plotLayout()->setAlignCanvasToScales(true);

    QwtLegend* pLegend = new QwtLegend;
    pLegend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(pLegend, QwtPlot::RightLegend);

    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Time [sec]"));
    // A step of 0 leaves the tick spacing to Qwt's scale engine.
    setAxisScale(QwtPlot::xBottom, -3.0, 0.0, 0);
    // Index i lies i × 50 ms in the past: index 1 is at -0.05 s and index 60 at -3.0 s, the left
    // end of the axis.
    for (int i = 0; i < HistorySize; ++i)
        timeAxis[i] = -i / 20.0;

    setAxisTitle(QwtPlot::yLeft, QStringLiteral("Power [dB]"));
    setAxisScale(QwtPlot::yLeft, -60.0, 10.0, 0);

    plotGrid = new QwtPlotGrid;
    plotGrid->attach(this);
    plotGrid->setPen(QPen(Qt::black, 0, Qt::DashLine));

    for (int i = 0; i < CurveCount; ++i)
    {
        const CurveStyle& style = curveStyles[i];
        CCurve* pCurve = new CCurve(QString::fromLatin1(style.title));
        QColor colour(style.colour);
        // An alpha of 150 out of 255 leaves curves underneath partly visible where they overlap.
        colour.setAlpha(150);
        pCurve->setPen(QPen(QBrush(colour), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        pCurve->setBrush(Qt::NoBrush);
        pCurve->setZ(pCurve->z() - style.zBelowDefault);
        pCurve->attach(this);
        curves[i].curve = pCurve;
    }

    // Every curve starts shown with its legend mark set, "Fast (sum)" included.
    for (const Curve& c : curves)
        showCurve(c.curve, true);

    // Qwt 6.1's legend reports a click with the item's info; map it back to the item.
    connect(pLegend, &QwtLegend::checked, this, [this](const QVariant& ItemInfo, bool On, int) {
        // Legend info that maps to no plot item is ignored.
        if (QwtPlotItem* pItem = infoToItem(ItemInfo))
            showCurve(pItem, On);
    });
}

void CLimiterPlot::AddSamples(const double Values[CurveCount])
{
    // n is the number of samples already stored, before this call adds one.
    const int n = sampleCount;
    for (int i = 0; i < CurveCount; ++i)
    {
        double* history = curves[i].history;
        // Shift in place; once full, the oldest value falls out.
        for (int m = n - 1; m >= 0; --m)
        {
            // Once the history is full (n = 61), m = 60 would write past the end, so that step is
            // skipped and the old value at index 60 is dropped.
            if (m + 1 < HistorySize)
                history[m + 1] = history[m];
        }
        history[0] = Values[i];
    }
    // The count grows by one per call until it reaches 61, then stays there.
    if (n < HistorySize)
        sampleCount = n + 1;

    // setRawSamples keeps pointers instead of copying the data; the count keeps the unfilled zero
    // entries from being drawn.
    for (Curve& c : curves)
        c.curve->setRawSamples(timeAxis, c.history, sampleCount);
    replot();
}

void CLimiterPlot::showCurve(QwtPlotItem* pItem, bool on)
{
    // Visibility and the legend mark are both set here, so calls from the constructor and from the
    // legend leave them matching.
    pItem->setVisible(on);
    if (QwtLegend* pLegend = qobject_cast<QwtLegend*>(legend()))
    {
        // setChecked does not emit the legend's checked signal again.
        if (QwtLegendLabel* pLabel =
                qobject_cast<QwtLegendLabel*>(pLegend->legendWidget(itemToInfo(pItem))))
            pLabel->setChecked(on);
    }
    // Redraws at once, so a hidden curve disappears without waiting for the next sample.
    replot();
}
