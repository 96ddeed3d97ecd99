/*
 * Constructs a Qwt plot curve with the given title and switches on antialiased rendering for it.
 */
#include "widgets/curve.h"

CCurve::CCurve(const QString& Title)
    : QwtPlotCurve(Title)
{
    setRenderHint(QwtPlotItem::RenderAntialiased);
}
