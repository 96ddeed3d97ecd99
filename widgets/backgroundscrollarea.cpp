/*
 * Helps code that rebuilds a scroll area's content: the layout of the area's widget is emptied in
 * place or created anew, and FixBackgroundcolorScrollArea moves the area's style sheet onto its
 * widget and viewport.
 */
#include "widgets/backgroundscrollarea.h"

#include <QBoxLayout>
#include <QLayoutItem>

CBackgroundScrollArea::CBackgroundScrollArea(QWidget* parent)
    : QScrollArea(parent)
{}

void CBackgroundScrollArea::ClearLayout()
{
    QLayout* pLayout = widget()->layout();
    if (pLayout == nullptr)
        return;
    while (QLayoutItem* pItem = pLayout->takeAt(0))
    {
        // Each item's widget is deleted with it; an item without a widget, such as a spacer, gives
        // nullptr, which delete ignores.
        delete pItem->widget();
        delete pItem;
    }
}

QLayout* CBackgroundScrollArea::GetHBoxLayout()
{
    return EmptiedOrNewLayout<QHBoxLayout>();
}

QLayout* CBackgroundScrollArea::GetVBoxLayout()
{
    return EmptiedOrNewLayout<QVBoxLayout>();
}

template <class NewLayout>
QLayout* CBackgroundScrollArea::EmptiedOrNewLayout()
{
    // An existing layout is reused whatever its kind.
    if (QLayout* pLayout = widget()->layout())
    {
        ClearLayout();
        return pLayout;
    }
    QLayout* pLayout = new NewLayout;
    widget()->setLayout(pLayout);
    return pLayout;
}

void FixBackgroundcolorScrollArea(QScrollArea* pScrollArea)
{
    const QString name = pScrollArea->objectName();
    QWidget* pWidget = pScrollArea->widget();
    QWidget* pViewport = pScrollArea->viewport();
    pWidget->setObjectName(name);
    pViewport->setObjectName(name);

    QString style = pScrollArea->styleSheet();
    // An area without its own sheet still gets a transparent background on its widget and
    // viewport.
    if (style.isEmpty())
        style = QStringLiteral("background-color: transparent;");
    const QString sheet =
        QStringLiteral("QWidget#") + name + QStringLiteral("{") + style + QStringLiteral("}");

    pWidget->setStyleSheet(sheet);
    pViewport->setStyleSheet(sheet);
    // Cleared last, so the area's own sheet no longer reaches the widgets inside.
    pScrollArea->setStyleSheet(QString());
}
