// The status the staff see, on the offscreen platform against the stand-in service: the panel
// with the log off, the cloud lost and back, the service off, the job store that can't save,
// the support log file, and the start-up error box that closes itself once the cloud answers.
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "app/status_texts.h"
#include "app/test_ticket.h"
#include "settings/message_boxes.h"
#include "settings/printer_source.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tulmo;

namespace {

class ScriptedBoxes final : public MessageBoxes {
public:
    void inform(QWidget *, const QString &text) override { informed << text; }
    bool askYesNo(QWidget *, const QString &) override { return false; }
    void showError(QWidget *, const QString &text) override { errors << text; }
    QStringList informed, errors;
};

class NoPrinters final : public PrinterSource {
public:
    PrinterList read() override { return {{}, -1}; }
};

// The blocking work is held until the test runs it, as a busy worker would hold it.
class HeldSteps final : public StepRunner {
public:
    void runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        held.push_back([work = std::move(work), done = std::move(done)] {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done(error);
        });
    }
    void after(uint32_t, std::function<void()> step) override { held.push_back(std::move(step)); }
    void runHeld()
    {
        auto steps = std::move(held);
        held.clear();
        for (auto &step : steps)
            step();
    }
    std::vector<std::function<void()>> held;
};

class RecordingBackend final : public PrintBackend {
public:
    bool ready() override { return true; }
    bool print(const std::string &pdfPath, const std::string &printerName, int copies) override
    {
        path = pdfPath;
        printer = printerName;
        copyCount = copies;
        fileThere = std::filesystem::exists(pdfPath);
        return works;
    }
    bool works = true;
    std::string path, printer;
    int copyCount = 0;
    bool fileThere = false;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class StatusWindowTest : public QObject {
    Q_OBJECT

private:
    ScriptedBoxes boxes;
    NoPrinters printers;
    std::unique_ptr<fake::FakeService> service;
    std::unique_ptr<test::TempStore> db;
    std::string dir;
    std::shared_ptr<QtHandBackQueue> queue;
    std::unique_ptr<HandBackReceiver> receiver;

    void writeConfig(const std::string &apiUrl)
    {
        // The shipped default: the log off.
        std::ofstream(dir + "/config.ini") << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\n"
                                              "ClientToken=test-client-token\nshowLog=0\n[Service]\nApiUrl="
                                           << apiUrl << "\nPrintPageUrl=" << service->printPageUrl() << "\n";
    }
    std::string supportLogPath() const { return dir + "/TulmoSupport.log"; }
    std::unique_ptr<TMainForm> makeWindow()
    {
        auto window = std::make_unique<TMainForm>(
            TMainForm::Deps{db->store, queue, printers, dir, dir, false, [] {}, supportLogPath()});
        window->storeOpened();
        return window;
    }
    static QLabel *row(QWidget *root, const char *name)
    {
        return root->findChild<QLabel *>(QLatin1String(name));
    }
    static int health(QWidget *root, const char *name) { return row(root, name)->property("health").toInt(); }

private Q_SLOTS:
    void init()
    {
        boxes = ScriptedBoxes();
        MessageBoxes::setCurrent(&boxes);
        fake::ServiceOptions options;
        options.normalInterval = 200;
        options.errorInterval = 200;
        service = std::make_unique<fake::FakeService>(options);
        service->start();
        db = std::make_unique<test::TempStore>();
        dir = test::MakeUniqueTempFolder();
        queue = std::make_shared<QtHandBackQueue>();
        receiver = std::make_unique<HandBackReceiver>(queue);
    }
    void cleanup()
    {
        receiver.reset();
        service.reset();
        db.reset();
        std::filesystem::remove_all(dir);
        MessageBoxes::setCurrent(nullptr);
    }

    void thePanelShowsAllWellWithTheLogOff()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        window->show();
        auto *panel = window->findChild<QWidget *>(QStringLiteral("StatusPanel"));
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->layoutDirection(), Qt::RightToLeft);
        // Above the log.
        QVERIFY(panel->geometry().bottom() <=
                window->findChild<QWidget *>(QStringLiteral("GroupBox2"))->geometry().top());
        QTRY_VERIFY_WITH_TIMEOUT(row(window.get(), "StatusService")
                                     ->text()
                                     .contains(QStringLiteral("سرور پاسخ می‌دهد")),
                                 10000);
        QCOMPARE(health(window.get(), "StatusService"), static_cast<int>(Health::Good));
        QCOMPARE(row(window.get(), "StatusPrinter0")->text(),
                 QStringLiteral("چاپگر پیش‌فرض: آماده"));
        QCOMPARE(health(window.get(), "StatusPrinter0"), static_cast<int>(Health::Good));
        QCOMPARE(row(window.get(), "StatusCounts")->text(),
                 QStringLiteral("در انتظار چاپ: 0   چاپ‌شده امروز: 0"));
        QVERIFY(window->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"))->toPlainText().isEmpty());
        const auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QStringLiteral("چاپ فیش‌ها برقرار است"));
    }

    void aClickOnTheTrayIconShowsTheWindow()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QVERIFY(tray);
        QVERIFY(!window->isVisible());
        Q_EMIT tray->activated(QSystemTrayIcon::Context); // the menu click: nothing
        QVERIFY(!window->isVisible());
        Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        // The service switched off: the icon's tooltip says so in one line.
        window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(tray->toolTip(), QStringLiteral("سرویس خاموش است: تا روشن نشود هیچ فیشی چاپ "
                                                 "نمی‌شود"));
        // And its colour is the worst state's.
        QCOMPARE(tray->icon().pixmap(32, 32).toImage().pixelColor(16, 16), HealthColor(Health::Bad));
    }

    void theCloudLostAndBackAndTheServiceOff()
    {
        const int port = service->port();
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QTRY_COMPARE_WITH_TIMEOUT(health(window.get(), "StatusService"), static_cast<int>(Health::Good),
                                  10000);

        service->stop();
        QTRY_VERIFY_WITH_TIMEOUT(
            row(window.get(), "StatusService")
                ->text()
                .contains(QStringLiteral("پاسخ نمی‌دهد: اشکال در شبکه")),
            10000);
        QCOMPARE(health(window.get(), "StatusService"), static_cast<int>(Health::Bad));
        const auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QCOMPARE(tray->toolTip(), row(window.get(), "StatusService")->text());
        // The switch reads as before: only the panel says the cloud is gone.
        QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("Button1"))->text(),
                 QStringLiteral("توقف سرویس"));

        service->start(port);
        QTRY_COMPARE_WITH_TIMEOUT(health(window.get(), "StatusService"), static_cast<int>(Health::Good),
                                  10000);

        window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(row(window.get(), "StatusService")->text(),
                 QStringLiteral("سرویس خاموش است: تا روشن نشود هیچ فیشی چاپ "
                                "نمی‌شود"));
        QCOMPARE(health(window.get(), "StatusService"), static_cast<int>(Health::Bad));
    }

    void theSupportLogHoldsTheHiddenLinesAndTheStatusChanges()
    {
        writeConfig(service->apiUrl());
        {
            auto window = makeWindow();
            QTRY_VERIFY_WITH_TIMEOUT(ReadAll(supportLogPath()).find("RespText: []") != std::string::npos,
                                     10000);
            window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        }
        const std::string text = ReadAll(supportLogPath());
        QVERIFY(text.find(" Status: service on\n") != std::string::npos);
        QVERIFY(text.find(" Status: cloud answering\n") != std::string::npos);
        QVERIFY(text.find(" Status: service off; nothing prints until it is switched on\n") !=
                std::string::npos);
        QVERIFY(text.find("test-client-token") == std::string::npos);
        // Every line begins with its date and time.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            QVERIFY2(line.size() > 20 && line[4] == '-' && line[13] == ':', line.c_str());
    }

    // A print whose record the full disk can't take: the store's line shows below the service's,
    // the tray says it, the support log has it once; with room again the line goes.
    void aStoreThatCannotSaveShowsItsLineUntilItSavesAgain()
    {
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(health(window.get(), "StatusService"), static_cast<int>(Health::Good),
                                  10000);
        QLabel *store = row(window.get(), "StatusStore");
        QVERIFY(store && !store->isVisible());

        db->fillDisk();
        service->addJob({.id = 61, .finId = 1, .factorId = 2});
        QTRY_VERIFY_WITH_TIMEOUT(store->isVisible(), 10000);
        QVERIFY2(store->text().startsWith(QStringLiteral("پایگاه داده از ساعت ")), qPrintable(store->text()));
        QVERIFY2(store->text().endsWith(
                     QStringLiteral(" ذخیره نمی‌کند: دیسک پر است؛ 1 چاپ در "
                                    "حافظه منتظر ذخیره")),
                 qPrintable(store->text()));
        QCOMPARE(health(window.get(), "StatusStore"), static_cast<int>(Health::Bad));
        QCOMPARE(health(window.get(), "StatusPrinter0"), static_cast<int>(Health::Good));
        auto *panel = window->findChild<QWidget *>(QStringLiteral("StatusPanel"));
        const auto top = [&](const char *name) {
            return row(window.get(), name)->parentWidget()->mapTo(panel, QPoint()).y();
        };
        QVERIFY(top("StatusService") < top("StatusStore") && top("StatusStore") < top("StatusPrinter0"));
        const auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QCOMPARE(tray->toolTip(), store->text());
        QCOMPARE(tray->icon().pixmap(32, 32).toImage().pixelColor(16, 16), HealthColor(Health::Bad));

        // A later listing's retry fails the same way: nothing new to say.
        QTRY_VERIFY_WITH_TIMEOUT(
            ReadAll(supportLogPath()).find("still does not take the print records of job 61") !=
                std::string::npos,
            10000);
        db->freeDisk();
        QTRY_COMPARE_WITH_TIMEOUT(service->state().confirmedIds, std::vector<int64_t>{61}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isVisible(), 10000);
        QCOMPARE(tray->toolTip(), QStringLiteral("چاپ فیش‌ها برقرار است"));
        qunsetenv("FAKE_PRINT_LOG");
        const std::string text = ReadAll(supportLogPath());
        const std::string raised = " Status: job store not saving (disk full: database or disk is full)\n";
        QVERIFY2(text.find(raised) != std::string::npos, text.c_str());
        QVERIFY2(text.find(raised) == text.rfind(raised), text.c_str());
        QVERIFY2(text.find(" Status: job store saving again\n") > text.find(raised), text.c_str());
        QVERIFY(boxes.errors.isEmpty());
    }

    void theTestTicketIsOnePagePdf()
    {
        const QString path = QString::fromStdString(dir + "/ticket.pdf");
        QVERIFY(WriteTestTicket(path, 12, QStringLiteral("Kitchen"), 2, QDateTime::currentDateTime()));
        const std::string pdf = ReadAll(path.toStdString());
        QCOMPARE(pdf.substr(0, 5), std::string("%PDF-"));
        QVERIFY(pdf.find("/Count 1") != std::string::npos);
    }

    // The test ticket prints on the step runner it is given (the jobs' own, so never beside a
    // job) and returns at once; its end is told on the main thread, and its file goes.
    void theTestTicketPrintsOnTheJobsStepRunner()
    {
        HeldSteps steps;
        RecordingBackend backend;
        test::RecordingLog log;
        AgentStatus status;
        status.setRoutes({"Kitchen"});
        BackendTestTicket ticket(backend, log, steps, status, 12);
        for (const bool works : {true, false}) {
            backend.works = works;
            backend.path.clear();
            std::vector<bool> ends;
            ticket.printTestTicket(QStringLiteral("Kitchen"), 2,
                                   [&](bool printed) { ends.push_back(printed); });
            QVERIFY(ends.empty());
            QVERIFY(backend.path.empty()); // not printed yet
            QCOMPARE(status.snapshot().printers[0].state, PrinterState::Printing);
            steps.runHeld();
            QCOMPARE(ends, std::vector<bool>{works});
            QCOMPARE(backend.printer, std::string("Kitchen"));
            QCOMPARE(backend.copyCount, 2);
            QVERIFY(backend.fileThere);
            QVERIFY(!std::filesystem::exists(backend.path));
            QCOMPARE(status.snapshot().printers[0].state,
                     works ? PrinterState::Ready : PrinterState::Failing);
        }
    }

    // The settings window's test print goes through the print tool on the selected route and
    // says how it went; a failure there shows on the panel too.
    void theTestPrintUsesTheSelectedRouteAndShowsTheResult()
    {
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        db->exec(
            "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Kitchen',2,'','k')");
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QStringList results;
        // The click returns at once; the result comes back through the window's own event loop.
        const auto pressTestPrint = [&] {
            QTimer poll;
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto *button = dialog->findChild<QPushButton *>(QStringLiteral("TestPrintButton"));
                auto *result = dialog->findChild<QLabel *>(QStringLiteral("TestPrintResult"));
                button->click();
                QCOMPARE(result->text(), QStringLiteral("در حال چاپ..."));
                QVERIFY(!button->isEnabled());
                connect(&poll, &QTimer::timeout, dialog, [&, dialog, button, result] {
                    if (!button->isEnabled())
                        return;
                    poll.stop();
                    results << result->text();
                    dialog->reject();
                });
                poll.start(20);
            });
            window->Button2Click();
        };
        pressTestPrint();
        qputenv("FAKE_PRINT_FAIL_PRINTERS", "Kitchen");
        pressTestPrint();
        qunsetenv("FAKE_PRINT_FAIL_PRINTERS");
        qunsetenv("FAKE_PRINT_LOG");
        QCOMPARE(results, (QStringList{QStringLiteral("چاپ آزمایشی انجام شد"),
                                       QStringLiteral("چاپ آزمایشی انجام نشد")}));
        const std::string calls = ReadAll(dir + "/prints.jsonl");
        QVERIFY2(calls.find("\"Kitchen\"") != std::string::npos, calls.c_str());
        QVERIFY2(calls.find("2x") != std::string::npos, calls.c_str());
        QCOMPARE(health(window.get(), "StatusPrinter0"), static_cast<int>(Health::Bad));
        QVERIFY2(row(window.get(), "StatusPrinter0")
                     ->text()
                     .startsWith(QStringLiteral("چاپگر Kitchen: چاپ انجام نشد")),
                 qPrintable(row(window.get(), "StatusPrinter0")->text()));
    }

    // The box of a cloud not reached at start-up goes by itself once the cloud answers; the
    // agent's own retry switches the service on meanwhile.
    void theStartUpErrorBoxClosesItselfWhenTheCloudAnswers()
    {
        MessageBoxes::setCurrent(nullptr); // real boxes, each in its own event loop
        const int port = service->port();
        const std::string url = service->apiUrl();
        service->stop();
        writeConfig(url);
        QTimer::singleShot(500, [&] { service->start(port); });
        bool forced = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&] {
            forced = true;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                    box->done(QMessageBox::Ok);
        });
        guard.start(30000);
        auto window = makeWindow(); // returns once the box has closed
        QVERIFY(!forced);
        QTRY_COMPARE_WITH_TIMEOUT(window->serviceTag(), 1, 10000);
        QCOMPARE(health(window.get(), "StatusService"), static_cast<int>(Health::Good));
    }
};

QTEST_MAIN(StatusWindowTest)
#include "status_window_qtest.moc"
