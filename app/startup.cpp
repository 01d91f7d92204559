#include "app/startup.h"

#include "app/error_box.h"
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "jobs/store/data_module.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "settings/message_boxes.h"
#include "settings/printer_source.h"

#include <QApplication>

namespace tulmo {

int RunAgent(const StartupOptions &options)
{
    if (!platform::acquireSingleInstance(options.instanceName)) {
        MessageBoxes::current().inform(nullptr, QStringLiteral("سرویس Tulmo پیش از این اجرا شده است"));
        return 0;
    }

    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);
    std::unique_ptr<PrinterSource> systemPrinters;
    PrinterSource *printers = options.printers;
    if (!printers) {
        systemPrinters = std::make_unique<QtPrinterSource>();
        printers = systemPrinters.get();
    }

    TDataModule1 DataModule1;
    TMainForm MainForm(TMainForm::Deps{
        DataModule1, queue, *printers,
        options.appDirectory.empty() ? platform::currentDirectory() : options.appDirectory,
        options.toolDirectory.empty() ? platform::executableDirectory() : options.toolDirectory});

    RunGuarded(nullptr, [&] {
        try {
            DataModule1.DataModuleCreate(options.databasePath.empty() ? TDataModule1::defaultDatabasePath()
                                                                      : options.databasePath);
            MainForm.storeOpened();
        } catch (const std::exception &e) {
            MessageBoxes::current().inform(
                nullptr, QStringLiteral("خطا در اتصال به بانک اطلاعاتی") + QLatin1Char('\r') +
                             QString::fromStdString(e.what()));
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });

    MainForm.show();
    QApplication::exec();
    return 0;
}

} // namespace tulmo
