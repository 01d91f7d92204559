#include "app/main_window.h"

#include "app/client_config.h"
#include "app/core/printer_watch.h"
#include "app/first_run_window.h"
#include "app/log_line.h"
#include "app/status_panel.h"
#include "app/status_texts.h"
#include "app/status_tray.h"
#include "app/test_ticket.h"
#include "jobs/pdf_print.h"
#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
#include "jobs/store/status_counts.h"
#include "platform/agent_error.h"
#include "platform/time_scale.h"
#include "settings/error_box.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/print_sett.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tulmo {

namespace {

const QString kStartService = QStringLiteral("شروع سرویس");
const QString kStopService = QStringLiteral("توقف سرویس");

// The log keeps the newest lines within these bounds; older ones drop off the top, a tenth of
// the log at a time, so a full log costs no more per line than one below its bound.
constexpr size_t kLogLineLimit = 5000;
constexpr size_t kLogCharLimit = 500000;
constexpr double kLogTrimSlack = 0.1;
// A token check that failed on the network is tried again, the wait doubling up to this.
constexpr uint32_t kTokenRetryLimitMs = 60000;

// How often the routes and the jobs waiting are read from the store for the status panel, and
// how soon after a print's end: late enough that the step's own store writes are done, and at
// most this often through a long reply.
constexpr int kCountsIntervalMs = 3000;
constexpr int kCountsAfterPrintMs = 100;

// Said in the empty log box while the log is off, so the empty box is not taken for a fault.
const QString kLogOff = QStringLiteral(
    "گزارش خاموش است (showLog در config.ini)؛ اینجا فقط تأیید چاپ‌ها "
    "نوشته می‌شود");

QFont segoe()
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    return WithPersianGlyphs(font);
}

} // namespace

namespace {
bool g_quitRequested = false;
} // namespace

bool QuitRequested()
{
    return g_quitRequested;
}

void RequestQuit()
{
    g_quitRequested = true;
    // exit(), not quit(): quit() first closes the windows, and the close question could keep
    // the program running.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

TMainForm::TMainForm(Deps deps, QWidget *parent)
    : QMainWindow(parent), m_deps(std::move(deps)), m_logBudget(kLogLineLimit, kLogCharLimit, kLogTrimSlack)
{
    if (!m_deps.requestQuit)
        m_deps.requestQuit = RequestQuit;
    setObjectName(QStringLiteral("MainForm"));
    buildWindow();

    if (!m_deps.makeBackend)
        m_deps.makeBackend = [](LogSink &log, const std::string &toolDirectory) {
            return MakePrintBackend(log, toolDirectory);
        };
    m_timer = new QtPollTimer(this);
    m_log =
        std::make_unique<ActivityLog>(m_deps.queue, [this](const std::string &line) { appendLogLine(line); });
    m_testBackend = m_deps.makeBackend(*m_log, m_deps.toolDirectory);
    if (!m_deps.supportLogPath.empty()) {
        m_supportLog = std::make_unique<SupportLog>(m_deps.supportLogPath);
        m_log->setRecord([this](const std::string &line) {
            // Every print without the tool logs it; the support log says it once, in the status
            // line, which this look writes first when the tool has just gone.
            if (line.starts_with(kPrintToolName)) {
                checkPrintTool();
                if (RepeatsMissingTool(m_status.printTool(), line))
                    return;
            }
            m_supportLog->write(line);
        });
    }
    m_status.setListener(this);
    m_printer = std::make_unique<PdfPrinter>(*m_log, m_deps.makeBackend(*m_log, m_deps.toolDirectory));
    m_countsSoon = new QTimer(this);
    m_countsSoon->setSingleShot(true);
    connect(m_countsSoon, &QTimer::timeout, this, [this] { refreshCounts(); });
    m_core = std::make_unique<AgentCore>(AgentCore::Deps{
        m_deps.store, m_deps.queue, *m_log, *m_timer, *m_printer, [this] { return m_serviceTag == 1; },
        nullptr, nullptr, &m_status, [this](const std::string &) { m_watch->checkNow(); },
        [this] {
            if (!m_countsSoon->isActive())
                m_countsSoon->start(kCountsAfterPrintMs);
        }});
    m_watch = std::make_unique<PrinterWatch>(m_deps.queue, MakePrinterConditions(m_deps.toolDirectory),
                                             [this](const std::string &printer, const Reason &reason, int queued) {
                                                 m_status.platformReport(printer, reason);
                                                 m_status.platformQueued(printer, queued);
                                             });
    m_watch->setPrinters({""});
    // While a box is open, a further error goes to the log instead of a box inside it.
    SetErrorFallback([this](const QString &text) { m_log->appendDirect("Error: " + text.toStdString()); });
    m_tokenRetry = new QTimer(this);
    m_tokenRetry->setSingleShot(true);
    connect(m_tokenRetry, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { retryTokenCheck(); }); });
    m_retryCountdown = new QTimer(this);
    connect(m_retryCountdown, &QTimer::timeout, this, [this] { statusChanged({}); });
    m_timer->onTimer = [this] { RunGuarded(this, [this] { m_core->poll().TimerPollTimer(); }); };
    m_countsTimer = new QTimer(this);
    m_countsTimer->setObjectName(QStringLiteral("CountsTimer"));
    connect(m_countsTimer, &QTimer::timeout, this, [this] { refreshCounts(); });
    m_countsTimer->start(kCountsIntervalMs);
    m_tray = new StatusTray(this, *this);
    checkPrintTool();
    statusChanged({});

    RunGuarded(this, [this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    SetErrorFallback(nullptr);
    m_self.reset(); // a token check still under way hands back to nothing
    m_status.setListener(nullptr);
}

void TMainForm::buildWindow()
{
    setWindowTitle(QStringLiteral("Tulmo Printer Service 1.0"));
    setFont(segoe());
    resize(837, 531);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    GroupBox1 = new QGroupBox(QStringLiteral("تنظیمات"), central);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setLayoutDirection(Qt::RightToLeft);
    GroupBox1->setFixedHeight(89);

    // Placed by coordinates as laid out for the window; Button1 keeps to the right edge.
    Button1 = new QPushButton(kStartService, GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(680, 32, 141, 47);
    Button1->setProperty("tag", 0);
    GroupBox1->installEventFilter(this);
    Button2 = new QPushButton(QStringLiteral("تنظیمات چاپ"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(16, 32, 155, 47);

    GroupBox2 = new QGroupBox(QStringLiteral("گزارش"), central);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setLayoutDirection(Qt::LeftToRight);
    auto *logLayout = new QVBoxLayout(GroupBox2);
    logLayout->setContentsMargins(8, 8, 8, 8);
    // Plain text with no undo history: a rich-text document kept every removed line in its undo
    // stack and laid each new line out again at the bound.
    LogMemo = new QPlainTextEdit(GroupBox2);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setReadOnly(true);
    LogMemo->setUndoRedoEnabled(false);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setFont(segoe());
    logLayout->addWidget(LogMemo);

    // Above the log, and shown whether the log is on or off.
    m_statusPanel = new StatusPanel(central);
    m_statusPanel->setFont(segoe());
    auto *supportFolder = new QPushButton(QStringLiteral("پوشه گزارش پشتیبانی"), m_statusPanel);
    supportFolder->setObjectName(QStringLiteral("SupportFolderButton"));
    connect(supportFolder, &QPushButton::clicked, this, [this] { openSupportFolder(); });
    connect(m_statusPanel, &StatusPanel::printToolFolderRequested, this,
            [this](const QString &folder) { openFolder(folder, QStringLiteral("پوشه برنامه")); });
    m_statusPanel->layout()->addWidget(supportFolder);
    supportFolder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    layout->addWidget(GroupBox1);
    layout->addWidget(m_statusPanel);
    layout->addWidget(GroupBox2, 1);
    setCentralWidget(central);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setLayoutDirection(Qt::LeftToRight);
    bar->setFixedHeight(27);
    bar->setSizeGripEnabled(false);
    const int widths[3] = {100, 400, 50};
    const QString texts[3] = {QStringLiteral("نسخه 1.0  "), QStringLiteral("Tulmo آیدی 30380"),
                              QStringLiteral("شماره کلاینت 1")};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(texts[i], bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        m_panels[i]->setAlignment(Qt::AlignCenter);
        m_panels[i]->setMinimumWidth(widths[i]);
        bar->addWidget(m_panels[i]);
    }
    m_panels[0]->setLayoutDirection(Qt::LeftToRight);
    m_panels[2]->setLayoutDirection(Qt::RightToLeft);
    setStatusBar(bar);

    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button2Click(); }); });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Button1 is anchored to the group's top right corner.
    if (watched == GroupBox1 && event->type() == QEvent::Resize)
        Button1->move(GroupBox1->width() - 16 - Button1->width(), 32);
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormCreate()
{
    InitializeAgent();
}

void TMainForm::readConfig()
{
    AgentCore &core = *m_core;
    core.client = BuiltInClientValues();
    const ClientConfig config = LoadClientConfig(ConfigPath(m_deps.appDirectory));
    core.client = config.client;
    m_configOrigin = config.origin;
    m_log->setShowLog(config.showLog);
    LogMemo->setPlaceholderText(config.showLog ? QString() : kLogOff);
    if (m_supportLog)
        m_supportLog->setSecrets({core.client.clientToken, core.client.agentPass, core.client.cipherKey});

    m_panels[1]->setText(QStringLiteral("Tulmo آیدی ") + QString::number(core.client.tulmoId));
    m_panels[2]->setText(QStringLiteral("شماره کلاینت ") + QString::number(core.client.pcNumber));
}

void TMainForm::InitializeAgent()
{
    AgentCore &core = *m_core;
    readConfig();
    // A new file or the placeholder token can only be refused: the shop is asked for its own
    // values first, and nothing is sent.
    if (const SetupCause cause = SetupCauseAtStart({core.client, false, m_configOrigin});
        cause != SetupCause::None) {
        openSetup(cause);
        return;
    }

    bool accepted = false;
    try {
        accepted = CheckClientToken(core.client, core.intervals);
    } catch (const std::exception &e) {
        // The service can't be reached (the router may come up after the computer): the error
        // is shown once, a short Persian line above the HTTP client's own words, and the agent
        // keeps asking on its own.
        const Reason reason{StatusReason::Network, e.what()};
        const int next = static_cast<int>(platform::ScaledMs(kDefaultErrorIntervalMs));
        m_log->addLog("Token check failed: " + reason.detail + "; trying again in " + std::to_string(next) +
                      " ms");
        m_status.pollFailed(reason);
        retryTokenCheckIn(next);
        const QString text = StartupCloudErrorText(reason) + u'\n' + QString::fromStdString(reason.detail);
        m_cloudErrorText = ErrorBoxText(text);
        throw AgentError("ECloudUnreachable", text.toStdString());
    }
    tokenChecked(accepted);
}

void TMainForm::tokenChecked(bool accepted)
{
    if (accepted)
        cloudAnswered();
    else
        m_status.pollFailed({StatusReason::TokenRefused, {}});
    if (accepted) {
        Button1->click();
    } else {
        MessageBoxes::current().inform(this, QStringLiteral("نتیجه استعلام توکن نامعتبر می باشد"));
        openSetup(SetupCause::TokenRefused);
    }
}

void TMainForm::openSetup(SetupCause cause)
{
    const std::string path = ConfigPath(m_deps.appDirectory);
    if (m_deps.unattended) {
        MessageBoxes::current().inform(this, QString::fromStdString(SetupCauseText(cause)) +
                                                 QLatin1Char('\n') + QString::fromStdString(path));
        m_deps.requestQuit();
        return;
    }
    if (m_setup)
        return;
    ClientConfig config{m_core->client, false, m_configOrigin};
    m_setup = new FirstRunWindow(
        FirstRunWindow::Deps{m_deps.queue, m_core->client, path, cause, InitialSetupEntry(config)}, this);
    m_setup->setWindowModality(Qt::ApplicationModal);
    const auto close = [this] {
        m_setup->deleteLater();
        m_setup = nullptr;
    };
    connect(m_setup, &FirstRunWindow::cancelled, this, [this, close] {
        close();
        m_deps.requestQuit();
    });
    connect(m_setup, &FirstRunWindow::saved, this, [this, close] {
        close();
        RunGuarded(this, [this] { setupSaved(); });
    });
    // Shown from the event loop, over the main window, never inside a step of start-up.
    QMetaObject::invokeMethod(
        m_setup, [setup = m_setup] { setup->show(); }, Qt::QueuedConnection);
}

void TMainForm::setupSaved()
{
    // As a fresh start would: config.ini read again, the token checked, the service switched on;
    // the check runs on a worker, so the window stays alive while the cloud answers.
    readConfig();
    m_tokenRetry->setInterval(static_cast<int>(platform::ScaledMs(kDefaultErrorIntervalMs)));
    startTokenCheck();
}

void TMainForm::retryTokenCheck()
{
    if (m_serviceTag == 1 || m_retrying)
        return; // switched on by hand meanwhile, or a check still under way
    startTokenCheck();
}

void TMainForm::startTokenCheck()
{
    if (m_retrying)
        return;
    // On a worker of its own so the window stays alive; the outcome comes back as a hand-back.
    m_retrying = true;
    m_retryCancelled = false;
    m_status.cloudRetrying(0);
    if (m_retryWorker.joinable())
        m_retryWorker.join(); // the last check's worker has handed back already
    m_retryWorker = std::jthread(
        [client = m_core->client, queue = m_deps.queue, alive = std::weak_ptr<TMainForm *>(m_self)] {
            PollIntervals intervals;
            bool accepted = false;
            std::string failure;
            try {
                accepted = CheckClientToken(client, intervals);
            } catch (const std::exception &e) {
                failure = e.what();
            }
            queue->post([alive, accepted, intervals, failure] {
                if (const auto self = alive.lock())
                    RunGuarded(*self, [&] { (*self)->tokenRetried(accepted, intervals, failure); });
            });
        });
}

void TMainForm::tokenRetried(bool accepted, const PollIntervals &intervals, const std::string &failure)
{
    m_retrying = false;
    if (m_serviceTag == 1 || m_retryCancelled)
        return;
    if (!failure.empty()) {
        m_status.pollFailed({StatusReason::Network, failure});
        const int next =
            std::min(m_tokenRetry->interval() * 2, static_cast<int>(platform::ScaledMs(kTokenRetryLimitMs)));
        m_log->addLog("Token check failed: " + failure + "; trying again in " + std::to_string(next) + " ms");
        retryTokenCheckIn(next);
        return;
    }
    if (accepted)
        m_core->intervals = intervals;
    // The printer settings window switched the service off, and it stays off when the window
    // closes: someone is at the screen to switch it on.
    if (accepted && (m_core->jobs().settingsOpen() || m_settingsRequested)) {
        cloudAnswered();
        return;
    }
    tokenChecked(accepted);
}

void TMainForm::retryTokenCheckIn(int ms)
{
    m_tokenRetry->start(ms);
    m_status.cloudRetrying(m_status.nowMs() + ms);
    m_retryCountdown->start(1000);
}

void TMainForm::endTokenRetries()
{
    m_tokenRetry->stop();
    m_retryCancelled = m_retrying;
    m_status.retryEnded();
}

void TMainForm::setServiceTag(int tag)
{
    m_serviceTag = tag;
    Button1->setProperty("tag", tag);
    Button1->setText(tag == 1 ? kStopService : kStartService);
    m_status.serviceSwitched(tag == 1);
}

void TMainForm::Button1Click()
{
    // A click ends the retrying of a token check that failed on the network.
    endTokenRetries();
    if (m_serviceTag == 0) {
        setServiceTag(1);
        m_core->poll().TimerPollTimer();
        m_timer->setEnabled(true);
    } else {
        m_timer->setEnabled(false);
        setServiceTag(0);
    }
}

void TMainForm::Button2Click()
{
    if (m_serviceTag == 1)
        Button1->click();
    // The window edits the printer table a running job reads: it opens once that job is done.
    m_settingsRequested = true;
    m_core->jobs().requestSettings([this] { openPrintSettings(); });
}

void TMainForm::openPrintSettings()
{
    // The switch may have been pressed while the window waited for the running job.
    if (m_serviceTag == 1)
        Button1->click();
    RunGuarded(this, [this] {
        auto PrintSettFrm = std::make_unique<TPrintSettFrm>(m_deps.store, m_deps.printers, this);
        PrintSettFrm->setObjectName(QStringLiteral("PrintSettFrm"));
        if (!m_testTicket) {
            m_testTicket = std::make_unique<BackendTestTicket>(*m_testBackend, *m_log, m_core->steps(),
                                                               m_status, m_core->client.tulmoId);
        }
        PrintSettFrm->setTestTicketPrinter(m_testTicket.get());
        PrintSettFrm->exec();
    });
    m_settingsRequested = false;
    refreshCounts();
}

void TMainForm::storeOpened()
{
    m_storeOpen = true;
    m_core->storeOpened();
    refreshCounts();
}

void TMainForm::refreshCounts()
{
    // The print tool is looked for with the counts: one file's existence every few seconds and
    // after each print, so a tool put back clears its line without a restart.
    checkPrintTool();
    if (!m_storeOpen)
        return;
    try {
        const StatusCounts counts = ReadStatusCounts(m_deps.store);
        m_status.setRoutes(counts.routes);
        m_watch->setPrinters(counts.routes.empty() ? std::vector<std::string>{""} : counts.routes);
        m_status.jobsWaiting(counts.waiting, counts.perPrinter, counts.inSpooler);
    } catch (const std::exception &e) {
        // The panel keeps its last counts; the jobs' own work reports store errors.
        if (m_supportLog)
            m_supportLog->write(std::string("Status counts not read: ") + e.what());
    }
}

void TMainForm::statusChanged(const std::string &change)
{
    if (!change.empty() && m_supportLog)
        m_supportLog->write(change);
    const StatusSnapshot snapshot = m_status.snapshot();
    if (m_statusPanel)
        m_statusPanel->showStatus(snapshot);
    if (m_tray)
        m_tray->showStatus(snapshot);
    if (!snapshot.cloud.retrying && m_retryCountdown)
        m_retryCountdown->stop();
    if (!m_cloudErrorText.isEmpty() && snapshot.cloud.known && snapshot.cloud.answering)
        closeCloudErrorBox();
}

void TMainForm::openPrintSettingsFromTray()
{
    RunGuarded(this, [this] { Button2Click(); });
}

void TMainForm::switchServiceFromTray()
{
    Button1->click();
}

void TMainForm::openSupportFolderFromTray()
{
    openSupportFolder();
}

void TMainForm::exitFromTray()
{
    // The close question decides, as for the window's own close box.
    close();
}

void TMainForm::cloudAnswered()
{
    m_status.pollAnswered();
}

void TMainForm::closeCloudErrorBox()
{
    // The box saying the cloud can't be reached is out of date: it goes by itself. Only closed
    // here, never opened, so no event loop starts.
    const QString text = std::exchange(m_cloudErrorText, QString());
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && box->text() == text)
            box->done(QMessageBox::Ok);
}

void TMainForm::openSupportFolder()
{
    if (!m_supportLog)
        return;
    openFolder(QFileInfo(QString::fromStdString(m_supportLog->path())).absolutePath(),
               QStringLiteral("پوشه گزارش پشتیبانی"));
}

void TMainForm::openFolder(const QString &folder, const QString &name)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    // No file manager to open it with (a bare Linux desktop): the path, to copy.
    MessageBoxes::current().informSelectable(this, name + QStringLiteral(" باز نشد؛ نشانی آن:") + u'\n' +
                                                       QDir::toNativeSeparators(folder));
}

void TMainForm::checkPrintTool()
{
    if (!m_testBackend)
        return;
    const PrintToolPresence tool = m_testBackend->printTool();
    m_status.printToolChecked(tool.missing(), tool.path);
}

void TMainForm::stopRequested(const std::string &reason)
{
    m_log->addLog("Stop requested: " + reason);
    // Nobody is left to answer: the boxes and the settings window close, as if dismissed.
    MessageBoxes::setEnding(true);
    if (auto *settings = findChild<QDialog *>(QStringLiteral("PrintSettFrm")))
        settings->reject();
    endAfterJob();
}

void TMainForm::endAfterJob()
{
    m_ending = true;
    endTokenRetries();
    if (m_serviceTag == 1) {
        m_timer->setEnabled(false);
        setServiceTag(0);
    }
    // The job under way is finished and recorded first; no further job is taken.
    m_core->jobs().requestQuit(m_deps.requestQuit);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Already ending (a stop, or Yes once before): the window just goes.
    if (m_ending) {
        event->accept();
        return;
    }
    event->ignore();
    if (MessageBoxes::current().askYesNo(this, QStringLiteral("مایل به خروج از برنامه می باشید؟"))) {
        event->accept();
        endAfterJob();
    }
}

void TMainForm::appendLogLine(const std::string &line)
{
    // Inserted as plain text: a reply body must never be read as markup. The activity log has
    // clipped it already.
    QString text = QString::fromStdString(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextDocument *document = LogMemo->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty() || m_logBudget.lines() > 0)
        cursor.insertBlock();
    cursor.insertText(text);

    // Each line of the text is a block of its own; the oldest blocks go past the bounds.
    size_t drop = 0;
    for (const QStringView part : QStringView(text).split(u'\n'))
        drop += m_logBudget.addLine(static_cast<size_t>(part.size()) + 1);
    if (drop > 0) {
        QTextCursor head(document);
        head.movePosition(QTextCursor::Start);
        head.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(drop));
        head.removeSelectedText();
    }
    if (m_deps.echoLog) {
        std::fputs((text.toStdString() + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    QScrollBar *bar = LogMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace tulmo
