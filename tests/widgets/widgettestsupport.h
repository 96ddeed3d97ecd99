#ifndef WIDGETTESTSUPPORT_H
#define WIDGETTESTSUPPORT_H

// Helpers shared by the widget tests.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Where the tests leave their pictures: $LIMITER_ARTIFACT_DIR, or the current folder.
inline QString ArtifactPath(const QString& Name)
{
    QString dir = qEnvironmentVariable("LIMITER_ARTIFACT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(Name);
}

inline bool SaveArtifact(QWidget* pWidget, const QString& Name)
{
    return pWidget->grab().save(ArtifactPath(Name));
}

inline QImage GrabImage(QWidget* pWidget)
{
    return pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Equal within a small tolerance per channel (antialiasing, gradient rounding).
inline bool SameColour(const QColor& A, const QColor& B, int Tolerance = 3)
{
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance
           && qAbs(A.blue() - B.blue()) <= Tolerance;
}

#endif // WIDGETTESTSUPPORT_H
