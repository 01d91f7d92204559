// TMainForm: the agent's main window. Shows who the agent is, carries the activity log, the
// service switch and the print settings button, and asks before the program closes. Its
// creation runs InitializeAgent.
#pragma once

#include "app/activity_log.h"
#include "app/core/agent_core.h"
#include "app/core/agent_status.h"
#include "app/core/support_log.h"
#include "app/first_run_setup.h"
#include "app/log_line.h"
#include "app/poll_timer_qt.h"
#include "app/status_tray.h"
#include "jobs/print_backend.h"
#include "jobs/store/data_module.h"
#include "protocol/handback_queue.h"

#include <QMainWindow>

#include <functional>

#include <memory>
#include <string>
#include <thread>

class QGroupBox;
class QLabel;
class QPushButton;
class QPlainTextEdit;
class QTimer;

namespace tulmo {

class PrinterSource;

// Asks the application to end when its event loop next runs, without the close question:
// a posted request, so the step under way is never cut short.
void RequestQuit();
// True once RequestQuit was called. A request made before the application's event loop runs
// (inside a box shown during start-up) ends only that box's loop; start-up then ends here.
[[nodiscard]] bool QuitRequested();

class TMainForm final : public QMainWindow, private StatusListener, private TrayCommands {
    Q_OBJECT
public:
    struct Deps {
        TDataModule1 &store;
        std::shared_ptr<HandBackQueue> queue;
        PrinterSource &printers;
        std::string appDirectory;  // where config.ini is looked for
        std::string toolDirectory; // where the print tool is looked for
        bool echoLog = false;      // also write every shown log line to standard error
        // Asks the program to end once the event loop runs (default: RequestQuit()).
        std::function<void()> requestQuit;
        // The support log file; empty: none is written.
        std::string supportLogPath = {};
        // Nobody at the screen: the first-run setup says in a message where config.ini is and
        // the program ends, as the refused token ended it before.
        bool unattended = false;
        // Makes the print backends (the jobs', the test ticket's); unset: MakePrintBackend.
        std::function<std::unique_ptr<PrintBackend>(LogSink &log, const std::string &toolDirectory)>
            makeBackend = {};
    };

    explicit TMainForm(Deps deps, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The start-up routine: config.ini, status bar, token check, service switched on.
    void InitializeAgent();
    void Button1Click();
    void Button2Click();

    // Called by start-up once the store is open.
    void storeOpened();
    // Asked from outside to end (a signal, the end of the session): no further job is taken, the
    // job under way finishes and is recorded, then the program ends without the close question.
    void stopRequested(const std::string &reason);

    int serviceTag() const { return m_serviceTag; }
    AgentCore &core() { return *m_core; }
    ActivityLog &log() { return *m_log; }
    QtPollTimer &pollTimer() { return *m_timer; }
    AgentStatus &status() { return m_status; }
    // Reads the routes and the jobs waiting from the store into the status, and looks for the
    // print tool.
    void refreshCounts();

protected:
    void closeEvent(QCloseEvent *event) override; // FormCloseQuery
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildWindow();
    // config.ini into the client values, the log flag and the status bar.
    void readConfig();
    void openSetup(SetupCause cause);
    void setupSaved();
    void startTokenCheck();
    void setServiceTag(int tag);
    void appendLogLine(const std::string &line);
    void openPrintSettings();
    void tokenChecked(bool accepted);
    void retryTokenCheck();
    void tokenRetried(bool accepted, const PollIntervals &intervals, const std::string &failure);
    void statusChanged(const std::string &change) override;
    void openPrintSettingsFromTray() override;
    void switchServiceFromTray() override;
    void openSupportFolderFromTray() override;
    void exitFromTray() override;
    void cloudAnswered();
    void closeCloudErrorBox();
    void openSupportFolder();
    // Opens folder in the desktop's file manager; where none opens it, shows its path to copy.
    // name: the folder's name in the box ("پوشه برنامه").
    void openFolder(const QString &folder, const QString &name);
    // Looks whether the print tool is there and tells the status.
    void checkPrintTool();
    // Start-up's token check is asked again after ms; the panel counts the wait down.
    void retryTokenCheckIn(int ms);
    void endTokenRetries();
    // Switches the service off and ends the program once the job under way is recorded.
    void endAfterJob();

    Deps m_deps;
    QGroupBox *GroupBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPlainTextEdit *LogMemo = nullptr;
    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    class StatusPanel *m_statusPanel = nullptr;
    class StatusTray *m_tray = nullptr;
    QTimer *m_countsTimer = nullptr;
    QTimer *m_countsSoon = nullptr;     // the counts read again shortly after a print's end
    QTimer *m_retryCountdown = nullptr; // the panel's "next try in N s", once a second
    AgentStatus m_status;
    std::unique_ptr<SupportLog> m_supportLog;
    std::unique_ptr<class PrinterWatch> m_watch;
    // The test ticket's own backend, of the same kind, and its printer; both outlive the core's
    // step runner, on which the ticket prints. The backend is also what checkPrintTool() asks.
    std::unique_ptr<class PrintBackend> m_testBackend;
    std::unique_ptr<class BackendTestTicket> m_testTicket;
    bool m_storeOpen = false;
    ConfigOrigin m_configOrigin = ConfigOrigin::Existing;
    class FirstRunWindow *m_setup = nullptr; // open while the shop sets the agent up
    // The text of the box that says the cloud can't be reached at start-up, while it may be open.
    QString m_cloudErrorText;
    QtPollTimer *m_timer = nullptr;
    std::unique_ptr<ActivityLog> m_log;
    std::unique_ptr<class PdfPrinter> m_printer;
    std::unique_ptr<AgentCore> m_core;
    LogBudget m_logBudget;
    QTimer *m_tokenRetry = nullptr;
    bool m_retrying = false;
    bool m_retryCancelled = false;
    bool m_settingsRequested = false; // the settings window is open or waits for a job
    bool m_ending = false;            // asked to end; waits for the job under way
    std::shared_ptr<TMainForm *> m_self = std::make_shared<TMainForm *>(this);
    std::jthread m_retryWorker; // last: joined before the rest goes
    int m_serviceTag = 0;
};

} // namespace tulmo
