#include "tests/support/widgettestsupport.h"

#include "tests/support/eventcounter.h"

#include <QAbstractButton>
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
// The span of the widget's width that its parents leave visible, in its own x, and the parent
// that cuts it last (null: none). A layout squeezed below its minimum places children past
// its edge.
struct SShownSpan
{
    int Left;
    int Right;
    const QWidget* pCutBy;
};

SShownSpan ShownSpan(const QWidget* pWidget)
{
    SShownSpan span{0, pWidget->width(), nullptr};
    for (const QWidget* pOuter = pWidget; !pOuter->isWindow() && pOuter->parentWidget();)
    {
        pOuter = pOuter->parentWidget();
        const int x = pWidget->mapTo(pOuter, QPoint(0, 0)).x();
        const int left = qMax(span.Left, -x);
        const int right = qMin(span.Right, pOuter->width() - x);
        if (left != span.Left || right != span.Right)
            span = {left, right, pOuter};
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
        const int needed = pWidget->minimumSizeHint().width();
        // The text's part of the width must lie within what the parents show.
        const QRect textPart = QStyle::alignedRect(
            pWidget->layoutDirection(), TextAlignment(pWidget) & Qt::AlignHorizontal_Mask,
            QSize(qMin(needed, pWidget->width()), 1), pWidget->rect());
        const SShownSpan shown = ShownSpan(pWidget);
        const bool clipped = textPart.left() < shown.Left || textPart.right() >= shown.Right;
        if (pWidget->width() >= needed && !clipped)
            continue;
        const QString inside =
            clipped ? QStringLiteral(" inside ") + NameOf(shown.pCutBy) : QString();
        cut << QStringLiteral("%1 (%2 \"%3\"): %4 px wide%5, needs %6")
                   .arg(NameOf(pWidget), QLatin1String(pWidget->metaObject()->className()),
                        text.simplified().left(40))
                   .arg(qMax(0, qMin(pWidget->width(), shown.Right - shown.Left)))
                   .arg(inside)
                   .arg(needed);
    }
    return cut.join(QLatin1Char('\n'));
}

bool SameColour(const QColor& A, const QColor& B, int Tolerance)
{
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}
