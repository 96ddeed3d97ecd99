#include "app/applicationlook.h"

#include <QApplication>
#include <QFont>

void ApplyApplicationLook()
{
    // The family the style sheets name; fontconfig maps it to a metric-compatible face.
    QApplication::setFont(QFont(QStringLiteral("Arial"), 8));
}
