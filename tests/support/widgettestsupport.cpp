#include "tests/support/widgettestsupport.h"

#include "tests/support/eventcounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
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

bool SameColour(const QColor& A, const QColor& B, int Tolerance)
{
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}
