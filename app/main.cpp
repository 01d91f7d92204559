// TulmoPrinterService: the print agent of a restaurant's point-of-sale cloud.
#include "app/heartbeat.h"
#include "app/startup.h"
#include "settings/qt_persian.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // The agent takes no command-line options, so Qt's own (-reverse, -stylesheet, -platform and
    // the like) must not act either: Qt sees the program's name alone.
    static char fallbackName[] = "TulmoPrinterService";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication app(qtArgc, qtArgv);
    // Qt's own buttons and menus in Persian; English where the translation is not installed.
    (void)tulmo::LoadQtPersian();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    tulmo::StartHeartbeatFromEnvironment(&app);
    return tulmo::RunAgent(tulmo::StartupOptionsFromEnvironment());
}
