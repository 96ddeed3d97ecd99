/*
 * Tests the limiter plot's curves, axes, grid and legend, how far back it keeps samples and how a
 * legend click hides a curve, then saves pictures of it. Each test builds its own plot; Curves
 * finds the curves by title, so their index follows the titles table, and LegendLabel finds each
 * curve's label in the plot's own legend. AddNumberedSets feeds whole sets through AddSamples with
 * values that encode their call and curve, so a sample read back shows which set it came from and
 * how far it has moved.
 */
#include "widgets/curve.h"
#include "widgets/limiterplot.h"

#include "tests/support/widgettestsupport.h"

#include <QLayout>
#include <QtTest>

#include <cmath>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_marker.h>
#include <qwt_point_data.h>
#include <qwt_scale_div.h>
#include <qwt_series_data.h>

namespace
{
// The curve titles in index order; Curves matches on these, so a title the plot doesn't use leaves
// that curve out and the size checks fail.
const char* const titles[CLimiterPlot::CurveCount] = {
    "Threshold",     "Left peak", "Right peak",      "Fast (sum)",
    "Average (sum)", "Reduction", "Total reduction", "mic (adc)"};

// The plot's curves by their index (the plot keeps its items sorted by z).
QList<CCurve*> Curves(CLimiterPlot& Plot)
{
    // The outer loop runs over the titles, so the list follows title order, not the plot's z
    // order; a title shared by two items would add both.
    QList<CCurve*> curves;
    const QwtPlotItemList items = Plot.itemList(QwtPlotItem::Rtti_PlotCurve);
    for (const char* title : titles)
        for (QwtPlotItem* pItem : items)
            if (pItem->title().text() == QLatin1String(title))
                curves << dynamic_cast<CCurve*>(pItem);
    return curves;
}

QwtLegendLabel* LegendLabel(CLimiterPlot& Plot, QwtPlotItem* pItem)
{
    // Gives null when the legend isn't a QwtLegend or the item has no legend widget, which
    // showCurveWithoutLegendWidget relies on.
    QwtLegend* pLegend = qobject_cast<QwtLegend*>(Plot.legend());
    return pLegend ? qobject_cast<QwtLegendLabel*>(pLegend->legendWidget(Plot.itemToInfo(pItem)))
                   : nullptr;
}

// Set number Call: curve i gets Call * 10 + i, so every value tells where it came from.
void AddNumberedSets(CLimiterPlot& Plot, int From, int To)
{
    // Call 7 gives curve 3 the value 73; From greater than To adds nothing.
    for (int call = From; call <= To; ++call)
    {
        double values[CLimiterPlot::CurveCount];
        for (int i = 0; i < CLimiterPlot::CurveCount; ++i)
            values[i] = call * 10 + i;
        Plot.AddSamples(values);
    }
}
} // namespace

class TestLimiterPlot : public QObject
{
    Q_OBJECT

private slots:
    void curvesAsBuilt();
    void axesAndGrid();
    void history_data();
    void history();
    void rawSamplesStayInPlace();
    void valuesOutsideTheAxes();
    void legendClickHidesAndShows();
    void showCurveWithoutLegendWidget();
    void pictures();
};

void TestLimiterPlot::curvesAsBuilt()
{
    CLimiterPlot plot;
    // Counting twice, once by type and once after matching titles, shows that every title matched
    // exactly one curve.
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 8);
    const QList<CCurve*> curves = Curves(plot);
    QCOMPARE(curves.size(), 8);

    const struct
    {
        QRgb rgb;
        // The threshold sits at z 20, above every other curve, and the grid is at 10, below them
        // all.
        double z;
    } expected[8] = {
        {0xff0000, 20}, {0x0000ff, 19}, {0x000000, 18}, {0x008000, 18},
        {0x00ff00, 18}, {0xff00ff, 18}, {0xffff00, 18}, {0xff0000, 18},
    };
    for (int i = 0; i < 8; ++i)
    {
        CCurve* pCurve = curves[i];
        const QPen pen = pCurve->pen();
        QColor colour(expected[i].rgb);
        // The pens are half transparent, so crossing curves stay visible.
        colour.setAlpha(150);
        QCOMPARE(pen.color(), colour);
        QCOMPARE(pen.widthF(), 3.0);
        QCOMPARE(pen.style(), Qt::SolidLine);
        QCOMPARE(pen.capStyle(), Qt::SquareCap);
        QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
        QCOMPARE(pCurve->brush().style(), Qt::NoBrush);
        QCOMPARE(pCurve->z(), expected[i].z);
        QVERIFY(pCurve->testRenderHint(QwtPlotItem::RenderAntialiased));
        // Every curve starts shown and checked, "Fast (sum)" included.
        QVERIFY2(pCurve->isVisible(), titles[i]);
        QwtLegendLabel* pLabel = LegendLabel(plot, pCurve);
        QVERIFY(pLabel);
        QVERIFY2(pLabel->isChecked(), titles[i]);
        QCOMPARE(pLabel->itemMode(), QwtLegendData::Checkable);
        QCOMPARE(pCurve->dataSize(), size_t(0));
    }

    // The legend lists the curves in the order they were attached.
    QwtLegend* pLegend = qobject_cast<QwtLegend*>(plot.legend());
    QVERIFY(pLegend);
    QCOMPARE(plot.legend()->parentWidget(), static_cast<QWidget*>(&plot));
    QList<int> order;
    for (CCurve* pCurve : curves)
        order << pLegend->contentsWidget()->layout()->indexOf(LegendLabel(plot, pCurve));
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

void TestLimiterPlot::axesAndGrid()
{
    CLimiterPlot plot;
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time [sec]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Power [dB]"));
    // Three seconds back to now: 61 points, spaced 1/20 s apart, fill the axis exactly.
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), -3.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 0.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -60.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 10.0);
    QCOMPARE(plot.canvasBackground(), QBrush(Qt::white));
    QwtPlotCanvas* pCanvas = qobject_cast<QwtPlotCanvas*>(plot.canvas());
    QVERIFY(pCanvas);
    QCOMPARE(pCanvas->borderRadius(), 10.0);
    QCOMPARE(plot.plotLayout()->legendPosition(), QwtPlot::RightLegend);
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        QVERIFY(plot.plotLayout()->alignCanvasToScale(axis));

    const QwtPlotItemList grids = plot.itemList(QwtPlotItem::Rtti_PlotGrid);
    QCOMPARE(grids.size(), 1);
    const QwtPlotGrid* pGrid = static_cast<const QwtPlotGrid*>(grids.first());
    QCOMPARE(pGrid->majorPen(), QPen(Qt::black, 0, Qt::DashLine));
    QVERIFY(pGrid->xEnabled() && pGrid->yEnabled());
    QVERIFY(!pGrid->xMinEnabled() && !pGrid->yMinEnabled());
    QCOMPARE(pGrid->z(), 10.0);
}

void TestLimiterPlot::history_data()
{
    QTest::addColumn<int>("calls");
    // The rows lie around the 61-point capacity: below it, at it, one past it and far past it.
    QTest::newRow("1") << 1;
    QTest::newRow("60") << 60;
    QTest::newRow("61 (full)") << 61;
    QTest::newRow("62 (oldest dropped)") << 62;
    QTest::newRow("200") << 200;
}

void TestLimiterPlot::history()
{
    QFETCH(int, calls);
    CLimiterPlot plot;
    AddNumberedSets(plot, 1, calls);
    // Only the newest 61 sets remain; older ones drop off.
    const int points = qMin(calls, 61);
    const QList<CCurve*> curves = Curves(plot);
    for (int i = 0; i < 8; ++i)
    {
        CCurve* pCurve = curves[i];
        QCOMPARE(pCurve->dataSize(), size_t(points));
        for (int k = 0; k < points; ++k)
        {
            // The set added k calls ago, at x = -k / 20.
            const QPointF point = pCurve->sample(k);
            QCOMPARE(point.x(), -k / 20.0);
            // With 62 calls, k = 0 is set 62 at x = 0 with y = 620 + i, and k = 60 is set 2 at x =
            // -3 with y = 20 + i; set 1 is gone.
            QCOMPARE(point.y(), double((calls - k) * 10 + i));
        }
        if (points == 61)
        {
            QCOMPARE(pCurve->sample(60).x(), -3.0);
            QCOMPARE(pCurve->sample(0).x(), 0.0);
        }
    }
}

void TestLimiterPlot::rawSamplesStayInPlace()
{
    CLimiterPlot plot;
    AddNumberedSets(plot, 1, 3);
    const QList<CCurve*> curves = Curves(plot);
    // These samples refer to arrays held by the plot instead of copies, so equal pointers mean the
    // data still lives in the same buffers.
    const auto* pFirst = dynamic_cast<const QwtCPointerData*>(curves[0]->data());
    QVERIFY2(pFirst, "curves draw from raw samples");
    const double* xData = pFirst->xData();
    QVector<const double*> yData;
    for (CCurve* pCurve : curves)
    {
        const auto* pData = dynamic_cast<const QwtCPointerData*>(pCurve->data());
        QVERIFY(pData);
        QCOMPARE(pData->xData(), xData); // one shared time axis
        yData << pData->yData();
    }
    // 67 more sets overrun the 61-point window, yet the pointers checked below must not change.
    AddNumberedSets(plot, 4, 70);
    for (int i = 0; i < 8; ++i)
    {
        const auto* pData = dynamic_cast<const QwtCPointerData*>(curves[i]->data());
        QCOMPARE(pData->xData(), xData);
        QCOMPARE(pData->yData(), yData[i]);
    }
}

void TestLimiterPlot::valuesOutsideTheAxes()
{
    CLimiterPlot plot;
    // Several values lie beyond the -60 to 10 axis; they must be stored as given, and the axes
    // must not rescale to fit them.
    const double values[8] = {-200.0, 55.0, -60.0, 10.0, 0.0, -1000.0, 1000.0, -0.5};
    plot.AddSamples(values);
    plot.AddSamples(values);
    const QList<CCurve*> curves = Curves(plot);
    for (int i = 0; i < 8; ++i)
    {
        QCOMPARE(curves[i]->sample(0).y(), values[i]);
        QCOMPARE(curves[i]->sample(1).y(), values[i]);
    }
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), -3.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -60.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 10.0);
}

void TestLimiterPlot::legendClickHidesAndShows()
{
    CLimiterPlot plot;
    plot.resize(700, 400);
    plot.show();
    // The plot must be on screen before its legend label can take mouse clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    AddNumberedSets(plot, 1, 5);

    QwtLegend* pLegend = qobject_cast<QwtLegend*>(plot.legend());
    QSignalSpy checkedSpy(pLegend, &QwtLegend::checked);
    CCurve* pFast = Curves(plot)[3];
    QCOMPARE(pFast->title().text(), QStringLiteral("Fast (sum)"));
    QwtLegendLabel* pLabel = LegendLabel(plot, pFast);
    QVERIFY(pLabel);

    QTest::mouseClick(pLabel, Qt::LeftButton);
    // Setting the label's check mark must not emit a second checked signal.
    QCOMPARE(checkedSpy.count(), 1); // no echo from setting the mark
    QVERIFY(!pFast->isVisible());
    QVERIFY(!pLabel->isChecked());
    // Only the clicked curve is hidden; its neighbour stays shown.
    QVERIFY(Curves(plot)[2]->isVisible());

    // A hidden curve keeps receiving samples ...
    AddNumberedSets(plot, 6, 9);
    // Five sets before the click and four while hidden make nine.
    QCOMPARE(pFast->dataSize(), size_t(9));

    // ... and draws them all when shown again.
    QTest::mouseClick(pLabel, Qt::LeftButton);
    QCOMPARE(checkedSpy.count(), 2);
    QVERIFY(pFast->isVisible());
    QVERIFY(pLabel->isChecked());
    QCOMPARE(pFast->dataSize(), size_t(9));
    // The newest sample is set 9, curve 3: 9 * 10 + 3 = 93; the oldest is set 1: 13.
    QCOMPARE(pFast->sample(0).y(), 93.0);
    QCOMPARE(pFast->sample(8).y(), 13.0);
}

void TestLimiterPlot::showCurveWithoutLegendWidget()
{
    CLimiterPlot plot;
    QwtPlotMarker* pMarker = new QwtPlotMarker; // markers have no legend entry
    pMarker->attach(&plot);
    QVERIFY(!LegendLabel(plot, pMarker));
    // Calling showCurve by name shows it is an invokable slot; an item without a legend label is
    // still hidden, and the curves and their labels stay as they were.
    QVERIFY(QMetaObject::invokeMethod(&plot, "showCurve", Q_ARG(QwtPlotItem*, pMarker),
                                      Q_ARG(bool, false)));
    QVERIFY(!pMarker->isVisible());
    for (CCurve* pCurve : Curves(plot))
    {
        QVERIFY(pCurve->isVisible());
        QVERIFY(LegendLabel(plot, pCurve)->isChecked());
    }
}

void TestLimiterPlot::pictures()
{
    CLimiterPlot plot;
    plot.resize(900, 420);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QVERIFY(SaveArtifact(&plot, QStringLiteral("limiterplot-empty.png")));

    // A level swinging around the threshold, with the reduction that answers it.
    for (int n = 0; n < 61; ++n)
    {
        // Sixty-one steps of 1/20 s cover the whole three-second axis.
        const double t = n / 20.0;
        const double level = -12.0 + 14.0 * std::sin(t * 2.3);
        // The reduction brings a level above -6 back down to -6: a level of -2 gives -4.
        const double reduction = level > -6.0 ? -6.0 - level : 0.0;
        const double values[8] = {-6.0,        level + 3.0, level + 1.0,     level - 2.0,
                                  level - 6.0, reduction,   reduction - 4.0, level - 20.0};
        plot.AddSamples(values);
    }
    QVERIFY(SaveArtifact(&plot, QStringLiteral("limiterplot-full.png")));

    // Clicking the "Fast (sum)" label hides that curve for the third picture.
    QTest::mouseClick(LegendLabel(plot, Curves(plot)[3]), Qt::LeftButton);
    QVERIFY(SaveArtifact(&plot, QStringLiteral("limiterplot-fast-hidden.png")));
}

LIMITER_WIDGET_TEST_MAIN(TestLimiterPlot)
#include "tst_limiterplot.moc"
