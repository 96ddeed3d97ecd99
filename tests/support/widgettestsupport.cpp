#include "tests/support/widgettestsupport.h"

#include <QDir>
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

bool SaveArtifact(QWidget* pWidget, const QString& Name)
{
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
