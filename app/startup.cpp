#include "app/startup.h"

#include "app/core/support_log.h"
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "jobs/pdf_print.h"
#include "jobs/store/data_module.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/temp_file.h"
#include "settings/error_box.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/printer_source.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace tulmo {

namespace {

bool EnvironmentFlag(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

// Message boxes for a headless run: their texts go to standard error; questions get No.
class UnattendedMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget *, const QString &text) override { write("Message", text); }
    bool askYesNo(QWidget *, const QString &text) override
    {
        write("Question", text);
        return false;
    }
    void showError(QWidget *, const QString &text) override { write("Error", text); }

private:
    static void write(const char *kind, const QString &text)
    {
        std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
        std::fflush(stderr);
    }
};

} // namespace

StartupOptions StartupOptionsFromEnvironment()
{
    static UnattendedMessageBoxes unattended;
    if (EnvironmentFlag("TULMO_UNATTENDED"))
        MessageBoxes::setCurrent(&unattended);
    StartupOptions options;
    options.echoLog = EnvironmentFlag("TULMO_LOG_ECHO");
    return options;
}

int RunAgent(const StartupOptions &options)
{
    if (!platform::AcquireSingleInstance(options.instanceName)) {
        MessageBoxes::current().inform(nullptr, QStringLiteral("سرویس Tulmo پیش از این اجرا شده است"));
        return 0;
    }
    // Invoices an earlier copy left behind (it was killed, or the computer lost power): only the
    // copy holding the lock may clear them, so a running agent's files are never touched.
    (void)platform::RemoveLeftoverFiles(kTempPdfPrefix, kTempPdfSuffix);

    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);
    std::unique_ptr<PrinterSource> systemPrinters;
    PrinterSource *printers = options.printers;
    if (!printers) {
        systemPrinters = std::make_unique<QtPrinterSource>();
        printers = systemPrinters.get();
    }

    UsePersianCapableAppFont();
    const std::string databasePath =
        options.databasePath.empty() ? TDataModule1::defaultDatabasePath() : options.databasePath;
    TDataModule1 DataModule1;
    TMainForm MainForm(TMainForm::Deps{
        DataModule1, queue, *printers,
        options.appDirectory.empty() ? platform::CurrentDirectory() : options.appDirectory,
        options.toolDirectory.empty() ? platform::ExecutableDirectory() : options.toolDirectory,
        options.echoLog, RequestQuit, SupportLogPath(databasePath)});

    RunGuarded(nullptr, [&] {
        try {
            DataModule1.DataModuleCreate(databasePath);
            MainForm.storeOpened();
        } catch (const std::exception &e) {
            MessageBoxes::current().inform(nullptr, QStringLiteral("خطا در اتصال به بانک اطلاعاتی") +
                                                        QLatin1Char('\r') + QString::fromStdString(e.what()));
            RequestQuit();
        }
    });

    MainForm.show();
    QApplication::exec();
    return 0;
}

} // namespace tulmo
