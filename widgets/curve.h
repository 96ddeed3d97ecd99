#pragma once

#include <qwt_plot_curve.h>

// A plot curve drawn antialiased.
class CCurve : public QwtPlotCurve
{
public:
    explicit CCurve(const QString& Title);
};
