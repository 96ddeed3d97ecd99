#include "tests/support/widgettestsupport.h"

#include "tests/support/eventcounter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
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
        const int needed = pWidget->minimumSizeHint().width();
        if (!pWidget->isVisible() || pWidget->width() >= needed
            || Exceptions.contains(pWidget->objectName()))
            continue;
        // An unnamed one (a meter's caption) by the nearest named widget around it.
        QString name = pWidget->objectName();
        for (QWidget* pOuter = pWidget->parentWidget(); name.isEmpty() && pOuter;
             pOuter = pOuter->parentWidget())
            if (!pOuter->objectName().isEmpty())
                name = QStringLiteral("unnamed in ") + pOuter->objectName();
        cut << QStringLiteral("%1 (%2 \"%3\"): %4 px wide, needs %5")
                   .arg(name, QLatin1String(pWidget->metaObject()->className()),
                        text.simplified().left(40))
                   .arg(pWidget->width())
                   .arg(needed);
    }
    return cut.join(QLatin1Char('\n'));
}

bool SameColour(const QColor& A, const QColor& B, int Tolerance)
{
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}
