#include "app/startup.h"

#include "app/core/support_log.h"
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "jobs/pdf_print.h"
#include "jobs/store/data_module.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/stop_requests.h"
#include "platform/temp_file.h"
#include "settings/error_box.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/printer_source.h"

#include <QApplication>
#include <QEventLoop>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tulmo {

namespace {

bool EnvironmentFlag(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

// Message boxes for a headless run: their texts go to standard error; questions get No. With
// errorHoldMs above 0 (tests only) an error box stays open that long in an event loop of its
// own, as a real modal box waits for someone to read it. Like the real box it never opens inside
// a job's step: the pipeline posts a step's error as a hand-back of its own, and boxes are shown
// only by the guard around hand-backs, timer ticks, clicks and start-up.
class UnattendedMessageBoxes final : public MessageBoxes {
public:
    int errorHoldMs = 0;

    void inform(QWidget *, const QString &text) override { write("Message", text); }
    bool askYesNo(QWidget *, const QString &text) override
    {
        write("Question", text);
        return false;
    }
    void showError(QWidget *, const QString &text) override
    {
        write("Error", text);
        if (errorHoldMs <= 0 || ending())
            return;
        QEventLoop loop;
        const OpenScope open([&loop] { loop.quit(); });
        QTimer::singleShot(errorHoldMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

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
    StartupOptions options;
    options.unattended = EnvironmentFlag("TULMO_UNATTENDED");
    if (options.unattended) {
        if (const char *hold = std::getenv("TULMO_UNATTENDED_ERROR_BOX_MS"))
            unattended.errorHoldMs = std::atoi(hold);
        MessageBoxes::setCurrent(&unattended);
    }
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

    // Installed where its users can't write (the Linux package), the program keeps config.ini and
    // the store in the user's data folder; run from anywhere else, they stay where they were.
    const std::optional<platform::UserDataFolder> userData = platform::PrepareUserDataFolder();
    std::string appDirectory = options.appDirectory;
    if (appDirectory.empty())
        appDirectory = userData ? userData->folder : platform::CurrentDirectory();
    std::string databasePath = options.databasePath;
    if (databasePath.empty())
        databasePath = userData ? userData->databasePath : TDataModule1::defaultDatabasePath();

    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);

    // A stop asked from outside is handed to the main thread; one that comes while the window is
    // still being made closes the start-up boxes, so start-up goes on, and is then acted on.
    MessageBoxes::setEnding(false);
    TMainForm *form = nullptr;
    std::string pendingStop;
    const auto stop = [&form, &pendingStop](const std::string &reason) {
        if (form) {
            form->stopRequested(reason);
            return;
        }
        if (pendingStop.empty())
            pendingStop = reason;
        MessageBoxes::setEnding(true);
    };
    platform::StopRequests stopRequests(
        [queue, stop](const std::string &reason) { queue->post([stop, reason] { stop(reason); }); });
    // The end of the Windows session: Qt asks before it (WM_QUERYENDSESSION) and says when it is
    // quitting (WM_ENDSESSION), after which the process may be ended at any moment.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &receiver,
                     [stop](QSessionManager &) { stop("end of session"); });
    std::unique_ptr<PrinterSource> systemPrinters;
    PrinterSource *printers = options.printers;
    if (!printers) {
        systemPrinters = std::make_unique<QtPrinterSource>();
        printers = systemPrinters.get();
    }

    // Closing the window only asks to end: the program ends once the job under way is recorded,
    // not when the last window goes.
    QApplication::setQuitOnLastWindowClosed(false);

    // Invoices left behind go once the window and its print worker are gone, never while a print
    // may still read one.
    struct SweepInvoicesAtEnd {
        SweepInvoicesAtEnd() = default;
        SweepInvoicesAtEnd(const SweepInvoicesAtEnd &) = delete;
        SweepInvoicesAtEnd &operator=(const SweepInvoicesAtEnd &) = delete;
        ~SweepInvoicesAtEnd() { (void)platform::RemoveLeftoverFiles(kTempPdfPrefix, kTempPdfSuffix); }
    } sweepAtEnd;

    UsePersianCapableAppFont();
    TDataModule1 DataModule1;
    TMainForm MainForm(TMainForm::Deps{
        DataModule1, queue, *printers, appDirectory,
        options.toolDirectory.empty() ? platform::ExecutableDirectory() : options.toolDirectory,
        options.echoLog, RequestQuit, SupportLogPath(databasePath), options.unattended});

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

    // An end asked for while a start-up box was open ended only that box's event loop.
    if (QuitRequested())
        return 0;
    form = &MainForm;
    if (!pendingStop.empty())
        MainForm.stopRequested(pendingStop);

    MainForm.show();
    QApplication::exec();
    form = nullptr;
    return 0;
}

} // namespace tulmo
