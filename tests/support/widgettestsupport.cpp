#include "tests/support/widgettestsupport.h"

#include "tests/support/eventcounter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

QString ArtifactPath(const QString& Name)
{
    QString dir = qEnvironmentVariable("LIMITER_ARTIFACT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(Name);
}

void SettleLayouts()
{
    // A layout that runs invalidates its parent's, whose request is posted for later: repeat
    // until a round delivers none. The bound only guards against a layout that never settles.
    CEventCounter counter(QEvent::LayoutRequest);
    QCoreApplication::instance()->installEventFilter(&counter);
    for (int round = 0; round < 100; ++round)
    {
        counter.Count = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (counter.Count == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

bool SaveArtifact(QWidget* pWidget, const QString& Name)
{
    SettleLayouts();
    return pWidget->grab().save(ArtifactPath(Name));
}

QImage GrabImage(QWidget* pWidget)
{
    return pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

namespace
{
// The span of the widget's width (or height) that its parents leave visible, in its own x (or
// y), and the parent that cuts it last (null: none). A layout squeezed below its minimum places
// children past its edge. Up and down, what scrolls within a scroll area is not cut by it.
struct SShownSpan
{
    int Begin;
    int End;
    const QWidget* pCutBy;
};

SShownSpan ShownSpan(const QWidget* pWidget, Qt::Orientation Direction)
{
    const bool across = Direction == Qt::Horizontal;
    SShownSpan span{0, across ? pWidget->width() : pWidget->height(), nullptr};
    for (const QWidget* pOuter = pWidget; !pOuter->isWindow() && pOuter->parentWidget();)
    {
        pOuter = pOuter->parentWidget();
        if (!across && qobject_cast<const QAbstractScrollArea*>(pOuter->parentWidget()))
            break; // pOuter is a viewport
        const QPoint at = pWidget->mapTo(pOuter, QPoint(0, 0));
        const int start = across ? at.x() : at.y();
        const int begin = qMax(span.Begin, -start);
        const int end = qMin(span.End, (across ? pOuter->width() : pOuter->height()) - start);
        if (begin != span.Begin || end != span.End)
            span = {begin, end, pOuter};
    }
    return span;
}

// Where in its width the widget draws its text: a label by its alignment, a check box or radio
// button from its start, any other button in the middle.
Qt::Alignment TextAlignment(const QWidget* pWidget)
{
    if (auto* pLabel = qobject_cast<const QLabel*>(pWidget))
        return pLabel->alignment();
    if (qobject_cast<const QCheckBox*>(pWidget) || qobject_cast<const QRadioButton*>(pWidget))
        return Qt::AlignLeft;
    return Qt::AlignHCenter;
}

// The widget's object name, or for an unnamed one (a meter's caption) the nearest named one
// around it.
QString NameOf(const QWidget* pWidget)
{
    if (!pWidget->objectName().isEmpty())
        return pWidget->objectName();
    for (const QWidget* pOuter = pWidget->parentWidget(); pOuter; pOuter = pOuter->parentWidget())
        if (!pOuter->objectName().isEmpty())
            return QStringLiteral("unnamed in ") + pOuter->objectName();
    return QString();
}
} // namespace

QString CutTexts(QWidget* pRoot, const QStringList& Exceptions)
{
    SettleLayouts();
    if (!pRoot->isVisible())
        return pRoot->objectName() + QStringLiteral(" is not shown");
    QList<QWidget*> widgets = pRoot->findChildren<QWidget*>();
    widgets.prepend(pRoot);
    QStringList cut;
    for (QWidget* pWidget : widgets)
    {
        QString text;
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            text = pLabel->text();
        else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            text = pButton->text();
        else
            continue;
        if (!pWidget->isVisible() || Exceptions.contains(pWidget->objectName()))
            continue;
        // One line: what the widget has of the size it needs (of that, what its parents show).
        const auto report = [&](const char* pMeasure, int Size, const SShownSpan& Shown,
                                bool Clipped, int Needed) {
            const QString inside =
                Clipped ? QStringLiteral(" inside ") + NameOf(Shown.pCutBy) : QString();
            cut << QStringLiteral("%1 (%2 \"%3\"): %4 px %5%6, needs %7")
                       .arg(NameOf(pWidget), QLatin1String(pWidget->metaObject()->className()),
                            text.simplified().left(40))
                       .arg(qMax(0, qMin(Size, Shown.End - Shown.Begin)))
                       .arg(QLatin1String(pMeasure), inside)
                       .arg(Needed);
        };
        const int needed = pWidget->minimumSizeHint().width();
        // The text's part of the width must lie within what the parents show.
        const QRect textPart = QStyle::alignedRect(
            pWidget->layoutDirection(), TextAlignment(pWidget) & Qt::AlignHorizontal_Mask,
            QSize(qMin(needed, pWidget->width()), 1), pWidget->rect());
        const SShownSpan shown = ShownSpan(pWidget, Qt::Horizontal);
        const bool clipped = textPart.left() < shown.Begin || textPart.right() >= shown.End;
        if (pWidget->width() < needed || clipped)
        {
            report("wide", pWidget->width(), shown, clipped, needed);
            continue;
        }
        // A label's lines, at the width it has (every line of a word-wrapped one), must have
        // the height, within what the parents show.
        auto* pLabel = qobject_cast<QLabel*>(pWidget);
        if (pLabel == nullptr || text.isEmpty())
            continue;
        const int high = pLabel->wordWrap() ? pLabel->heightForWidth(pLabel->width())
                                            : pLabel->minimumSizeHint().height();
        const QRect linesPart = QStyle::alignedRect(
            pWidget->layoutDirection(), pLabel->alignment() & Qt::AlignVertical_Mask,
            QSize(1, qMin(high, pWidget->height())), pWidget->rect());
        const SShownSpan shownHigh = ShownSpan(pWidget, Qt::Vertical);
        const bool clippedHigh =
            linesPart.top() < shownHigh.Begin || linesPart.bottom() >= shownHigh.End;
        if (pWidget->height() < high || clippedHigh)
            report("high", pWidget->height(), shownHigh, clippedHigh, high);
    }
    return cut.join(QLatin1Char('\n'));
}

bool SameColour(const QColor& A, const QColor& B, int Tolerance)
{
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}
