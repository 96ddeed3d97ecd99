#pragma once

#include <QScrollArea>

class QLayout;

// A scroll area whose styled background stays on the area (see FixBackgroundcolorScrollArea).
class CBackgroundScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit CBackgroundScrollArea(QWidget* parent = nullptr);

    // These act on the area's widget, which must be set.
    void ClearLayout();
    QLayout* GetHBoxLayout();
    QLayout* GetVBoxLayout();

private:
    template <class NewLayout>
    QLayout* EmptiedOrNewLayout();
};

// A style sheet on a scroll area reaches every widget inside it. This moves the area's style
// onto its widget and viewport by an object-name selector, so the widgets inside keep their
// own looks. Call once, after the area's widget and style sheet are in place.
void FixBackgroundcolorScrollArea(QScrollArea* pScrollArea);
