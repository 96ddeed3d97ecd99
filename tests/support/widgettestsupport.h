#pragma once

// Helpers shared by the widget and window tests: pictures and pixel comparisons.

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Where the tests leave their pictures: $LIMITER_ARTIFACT_DIR, or the current folder.
QString ArtifactPath(const QString& Name);

bool SaveArtifact(QWidget* pWidget, const QString& Name);

QImage GrabImage(QWidget* pWidget);

// Equal within a small tolerance per channel (antialiasing, gradient rounding).
bool SameColour(const QColor& A, const QColor& B, int Tolerance = 3);
