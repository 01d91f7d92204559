// The program's end through its real start-up and event loop (RunAgent): Yes to the close
// question while the print tool runs ends the program only once that print is recorded, so the
// next start confirms the job without printing it again.
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "jobs/store/sqlite_db.h"
#include "settings/message_boxes.h"
#include "settings/printer_source.h"
#include "tests/app/scripted_boxes.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using namespace tulmo;
using test::ScriptedBoxes;

namespace {

// Gives the agent one printer named Kitchen, the same name init seeds into the Printers table, so
// the run does not depend on the test computer's printers.
class FixedPrinters final : public PrinterSource {
public:
    PrinterList read() override { return {{QStringLiteral("Kitchen")}, 0}; }
};

// Returns null until RunAgent has built the window named MainForm; the script timer relies on that
// and simply tries again on its next tick.
TMainForm *MainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("MainForm"))
            return qobject_cast<TMainForm *>(widget);
    return nullptr;
}

QString LogText(QWidget *window)
{
    return window->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"))->toPlainText();
}

// Returns the first column of the first row, or -1 when the query yields no rows.
int64_t QueryInt(Database &db, const std::string &sql)
{
    Statement query(db);
    query.setSql(sql);
    query.open();
    return query.eof() ? -1 : query.fieldInt64(query.columnName(0));
}

// Sets an environment variable for the life of the holder.
class ScopedEnv {
public:
    // Remembers whether the variable was set and its old value, so the destructor can restore a
    // variable that was unset, not just an empty one; copying is deleted so that restore runs only
    // once.
    ScopedEnv(const char *name, const std::string &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// init gives each test slot its own fake service, temp folder, config.ini and database; cleanup
// drops them and removes the scripted boxes.
class EndingTest : public QObject {
    Q_OBJECT

private:
    ScriptedBoxes boxes;
    FixedPrinters printers;
    std::unique_ptr<fake::FakeService> service;
    std::unique_ptr<test::TempFolder> folder;
    std::string dir;

    std::string dbPath() const { return dir + "/TulmoSrv.db"; }
    std::string printLog() const { return dir + "/prints.jsonl"; }
    // Counts newlines in the fake tool's log; a missing log counts as zero runs.
    int printRuns() const
    {
        if (!std::filesystem::exists(printLog()))
            return 0;
        const std::string text = test::ReadText(printLog());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

private Q_SLOTS:
    void init()
    {
        // A fresh ScriptedBoxes clears the answer and the list of questions left by an earlier
        // slot.
        boxes = ScriptedBoxes();
        MessageBoxes::setCurrent(&boxes);
        fake::ServiceOptions options;
        // Short intervals keep the fake service's replies frequent, so the poll-count wait near
        // the end finishes well inside its timeout.
        options.normalInterval = 200;
        options.errorInterval = 200;
        service = std::make_unique<fake::FakeService>(options);
        service->start();
        folder = std::make_unique<test::TempFolder>("tulmo-ending-");
        dir = folder->path();
        test::WriteText(
            dir + "/config.ini",
            "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\nClientToken=test-client-token\nshowLog=1\n\n"
            "[Service]\nApiUrl=" +
                service->apiUrl() + "\nPrintPageUrl=" + service->printPageUrl() + "\n");
        // The database file is created empty, then openExisting opens it and the schema is run
        // into it; the Kitchen row matches FixedPrinters.
        test::WriteText(dbPath(), "");
        Database installer;
        installer.openExisting(dbPath());
        installer.exec(test::ReadText(test::SchemaSqlPath()));
        installer.exec("insert into Printers (PrinterName, PrintCount) values ('Kitchen', 1)");
        // The fake tool is copied under the file name the agent runs from toolDirectory.
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
    }
    void cleanup()
    {
        service.reset();
        folder.reset();
        MessageBoxes::setCurrent(nullptr);
    }

    void yesWhileTheToolPrintsEndsOnceThePrintIsRecorded()
    {
        service->addJob({.id = 81, .finId = 1, .factorId = 5081});
        // The confirmation is refused this time: the record alone keeps the next start from
        // printing the ticket again.
        fake::Fault refused;
        refused.status = 503;
        service->setFault(fake::RequestKind::Confirm, refused);

        // The lock file and the invoices are the test's own; the tool takes its time.
        const ScopedEnv runtime("XDG_RUNTIME_DIR", dir);
        const ScopedEnv temp("TMPDIR", dir);
        const ScopedEnv printLogEnv("FAKE_PRINT_LOG", printLog());
        // Two seconds of printing leave room for the close to come while the tool is still
        // running.
        const ScopedEnv sleep("FAKE_PRINT_SLEEP_MS", "2000");

        bool closedDuringPrint = false;
        bool hidden = false;
        QTimer script;
        // Every 20 ms the script looks for the log line the agent writes when it starts the tool.
        // On the first match it stops itself, notes that no print is logged yet, answers Yes and
        // closes the window. The window must hide at once even though the program waits for the
        // print.
        connect(&script, &QTimer::timeout, [&] {
            TMainForm *window = MainWindow();
            if (!window || !LogText(window).contains(QStringLiteral("Executing process: ")))
                return;
            script.stop();
            closedDuringPrint = printRuns() == 0;
            boxes.answer = true;
            window->close();
            hidden = !window->isVisible();
        });
        script.start(20);
        // Never hangs the test: a program that does not end is told to.
        bool endedByItself = true;
        QTimer::singleShot(30000, [&] {
            endedByItself = false;
            RequestQuit();
        });

        StartupOptions options;
        // The process id in the instance name keeps parallel runs of this test from sharing one
        // instance.
        options.instanceName =
            "TulmoPrinterServiceEndingTest-" + std::to_string(QCoreApplication::applicationPid());
        options.appDirectory = dir;
        options.databasePath = dbPath();
        options.toolDirectory = dir;
        options.printers = &printers;
        const int code = RunAgent(options);

        QVERIFY(endedByItself);
        QCOMPARE(code, 0);
        QVERIFY(closedDuringPrint);
        QVERIFY(hidden);
        QCOMPARE(boxes.asked, QStringList{QStringLiteral("مایل به خروج از برنامه می باشید؟")});
        QCOMPARE(printRuns(), 1);
        {
            Database db;
            db.openExisting(dbPath());
            // The job's status is 1 with one job_prints row although the confirmation was refused,
            // so the record is what the next start sees.
            QCOMPARE(QueryInt(db, "select jStatus from jobs where id = 81"), int64_t(1));
            QCOMPARE(QueryInt(db, "select count(*) from job_prints where job_id = 81"), int64_t(1));
        }
        // With TMPDIR set to dir, any invoice file the agent failed to delete would show up here.
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            QVERIFY2(!entry.path().filename().string().starts_with("tulmo_print_"), "an invoice was left");

        // The next start confirms the job and prints nothing.
        service->clearFaults();
        // The second start builds the store and window directly instead of going through RunAgent;
        // storeOpened sets the work going.
        TDataModule1 store;
        store.DataModuleCreate(dbPath());
        auto queue = std::make_shared<QtHandBackQueue>();
        HandBackReceiver receiver(queue);
        TMainForm later(TMainForm::Deps{store, queue, printers, dir, dir, false, [] {}});
        later.storeOpened();
        QTRY_COMPARE_WITH_TIMEOUT(service->state().confirmedIds, std::vector<int64_t>{81}, 15000);
        // After the confirmation, three more polls give the window time to print again if it were
        // going to, before the run count is checked once more.
        const int64_t polls = service->state().kindCounts[fake::KindName(fake::RequestKind::Poll)];
        QTRY_VERIFY_WITH_TIMEOUT(
            service->state().kindCounts[fake::KindName(fake::RequestKind::Poll)] >= polls + 3, 15000);
        QCOMPARE(printRuns(), 1);
    }
};

QTEST_MAIN(EndingTest)
#include "ending_qtest.moc"
