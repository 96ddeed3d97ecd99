#include "app/applicationlook.h"
#include "app/diagnostics.h"
#include "app/fixdeadkeysonlinux.h"
#include "app/mainwindow.h"

#include <QApplication>

// Widget accessibility is part of QtWidgets in Qt 5: no accessible plugin to import.
int main(int argc, char* argv[])
{
    // The images live in the static `app` library, so the program registers them itself.
    Q_INIT_RESOURCE(res);
    CFixDeadkeysOnLinux FixDeadkeys;
    QApplication Application(argc, argv);
    InstallMessageHandler();
    ApplyApplicationLook();
    int Result = 0;
    {
        MainWindow Window;
        Result = Application.exec();
    }
    return Result;
}
