// TulmoPrinterService: the print agent of a restaurant's point-of-sale cloud.
#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return tulmo::RunAgent(tulmo::StartupOptionsFromEnvironment());
}
