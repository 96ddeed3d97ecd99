#include "app/applicationlook.h"

#include <QApplication>
#include <QTimer>

// Stand-in until the main window exists: starts the application and leaves its event loop.
int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(res);
    QApplication Application(argc, argv);
    ApplyApplicationLook();
    QTimer::singleShot(0, &Application, &QApplication::quit);
    return Application.exec();
}
