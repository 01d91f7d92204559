// The status the staff see, on the offscreen platform against the stand-in service: the panel
// with the log off, the cloud lost and back, the service off, the job store that can't save,
// the support log file, and the start-up error box that closes itself once the cloud answers.
#include "app/core/printer_watch.h"
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "app/status_texts.h"
#include "app/test_ticket.h"
#include "jobs/print_tool_backend.h"
#include "jobs/store/printed_days.h"
#include "platform/time_scale.h"
#include "settings/message_boxes.h"
#include "settings/printer_source.h"
#include "tests/app/scripted_boxes.h"
#include "tests/support/file_text.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace tulmo;
using test::ScriptedBoxes;

namespace {

// The printers the settings window offers; none unless a test lists some.
class ListedPrinters final : public PrinterSource {
public:
    PrinterList read() override { return list; }
    PrinterList list{{}, -1};
};

bool HasLatinLetters(const QString &text)
{
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    return false;
}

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

// Stands in for the desktop's file manager.
class FolderOpener final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};


} // namespace

class StatusWindowTest : public QObject {
    Q_OBJECT

private:
    ScriptedBoxes boxes;
    ListedPrinters printers;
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
    // A window that prints with the Windows print tool, looked for in toolDir.
    std::unique_ptr<TMainForm> makeToolWindow(const std::string &toolDir)
    {
        auto window = std::make_unique<TMainForm>(
            TMainForm::Deps{db->store, queue, printers, dir, toolDir, false, [] {}, supportLogPath(), false,
                            [](LogSink &log, const std::string &folder) {
                                return std::make_unique<PrintToolBackend>(log, folder);
                            }});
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
        printers = ListedPrinters();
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
        // As shipped, with the print tool beside the program (Windows prints with nothing else).
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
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
                .contains(
                    QStringLiteral("پاسخ نمی‌دهد: اتصال به سرور برقرار نشد")),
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
            QTRY_VERIFY_WITH_TIMEOUT(test::ReadText(supportLogPath()).find("RespText: []") != std::string::npos,
                                     10000);
            window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        }
        const std::string text = test::ReadText(supportLogPath());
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
            test::ReadText(supportLogPath()).find("still does not take the print records of job 61") !=
                std::string::npos,
            10000);
        db->freeDisk();
        QTRY_COMPARE_WITH_TIMEOUT(service->state().confirmedIds, std::vector<int64_t>{61}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isVisible(), 10000);
        QTRY_COMPARE(tray->toolTip(), QStringLiteral("چاپ فیش‌ها برقرار است"));
        qunsetenv("FAKE_PRINT_LOG");
        const std::string text = test::ReadText(supportLogPath());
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
        const std::string pdf = test::ReadText(path.toStdString());
        QCOMPARE(pdf.substr(0, 5), std::string("%PDF-"));
        QVERIFY(pdf.find("/Count 1") != std::string::npos);

        // On paper every Persian line ends at the right margin (they all began at the left one).
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed (Debian: poppler-utils)");
        QProcess run;
        run.start(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        QVERIFY(run.waitForFinished(20000));
        const QString html = QString::fromUtf8(run.readAllStandardOutput());
        const QRegularExpression pageWidth(QStringLiteral("<page width=\"([0-9.]+)\""));
        const double width = pageWidth.match(html).captured(1).toDouble();
        QVERIFY2(width > 100, qPrintable(html));
        // The right edge of each line, lines told apart by their top.
        std::map<int, double> lineEnds;
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\""));
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            double &end = lineEnds[qRound(m.captured(2).toDouble())];
            end = std::max(end, m.captured(3).toDouble());
        }
        QCOMPARE(lineEnds.size(), size_t(5)); // the title and four lines
        for (const auto &[top, end] : lineEnds)
            QVERIFY2(end > width * 0.85,
                     qPrintable(QStringLiteral("line at %1 ends at %2 of %3").arg(top).arg(end).arg(width)));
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
            ticket.printTestTicket(QStringLiteral("Kitchen"), 2, [&](bool printed, const QString &why) {
                ends.push_back(printed);
                QVERIFY(why.isEmpty()); // a backend that needs no tool
            });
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

    // The settings window's test print goes through the print tool on the printer the window
    // names (the drop-down's, or the selected route's) and says how it went there; a failure
    // shows on the panel too.
    void theTestPrintUsesTheNamedPrinterAndShowsTheResult()
    {
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        db->exec(
            "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Kitchen',2,'','k')");
        printers.list = {{QStringLiteral("Counter"), QStringLiteral("Kitchen")}, 0};
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QStringList results;
        // The click returns at once; the result comes back through the window's own event loop.
        const auto pressTestPrint = [&](bool selectTheRow) {
            QTimer poll;
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto *button = dialog->findChild<QPushButton *>(QStringLiteral("TestPrintButton"));
                auto *result = dialog->findChild<QLabel *>(QStringLiteral("TestPrintResult"));
                if (selectTheRow) {
                    auto *grid = dialog->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualItemRect(grid->item(0, 1)).center());
                }
                button->click();
                QVERIFY(result->text().startsWith(QStringLiteral("در حال چاپ روی:\n")));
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
        pressTestPrint(false);
        pressTestPrint(true);
        qputenv("FAKE_PRINT_FAIL_PRINTERS", "Kitchen");
        pressTestPrint(true);
        qunsetenv("FAKE_PRINT_FAIL_PRINTERS");
        qunsetenv("FAKE_PRINT_LOG");
        QCOMPARE(results, (QStringList{QStringLiteral("چاپ آزمایشی انجام شد:\nCounter"),
                                       QStringLiteral("چاپ آزمایشی انجام شد:\nKitchen"),
                                       QStringLiteral("چاپ آزمایشی انجام نشد:\nKitchen")}));
        const std::string calls = test::ReadText(dir + "/prints.jsonl");
        QVERIFY2(calls.find("\"Counter\"") != std::string::npos, calls.c_str());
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

    // The cloud down at start-up: the box says so in Persian, the log keeps libcurl's words, and
    // the panel says the agent is trying again and when, not that the service is off.
    void theStartUpRetryIsShownWithItsCountdown()
    {
        const int port = service->port();
        const std::string url = service->apiUrl();
        service->stop();
        writeConfig(url);
        auto window = makeWindow();
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY2(boxes.errors[0].startsWith(QStringLiteral(
                     "سرور پاسخ نمی‌دهد: اتصال به سرور برقرار نشد؛ ")),
                 qPrintable(boxes.errors[0]));
        // Below the Persian line, the HTTP client's own words.
        QVERIFY2(boxes.errors[0].contains(QStringLiteral("\nFailed to connect to 127.0.0.1")),
                 qPrintable(boxes.errors[0]));
        QVERIFY(test::ReadText(supportLogPath()).find("Token check failed: Failed to connect to 127.0.0.1") !=
                std::string::npos);

        QLabel *line = row(window.get(), "StatusService");
        const QRegularExpression countdown(
            QStringLiteral("^تلاش دوباره برای اتصال به سرور \\(تلاش بعدی تا (\\d+) ثانیه دیگر\\)؛ آخرین "
                           "خطا: اتصال به سرور برقرار نشد$"));
        const auto secondsLeft = [&] {
            const auto match = countdown.match(line->text());
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        // The first retry comes 5 s after the failure (less in a build with a time scale).
        const int firstWait = static_cast<int>((platform::ScaledMs(5000) + 999) / 1000);
        const int first = secondsLeft();
        QVERIFY2(first >= firstWait - 1 && first <= firstWait, qPrintable(line->text()));
        QCOMPARE(health(window.get(), "StatusService"), static_cast<int>(Health::Bad));
        if (first > 1)
            QTRY_VERIFY_WITH_TIMEOUT(secondsLeft() > 0 && secondsLeft() < first, 2500);

        service->start(port);
        QTRY_COMPARE_WITH_TIMEOUT(window->serviceTag(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("سرور پاسخ می‌دهد")),
                                 10000);
    }

    // What the service line says of the cloud: it refused the token or answered with an error
    // (it did answer), or could not be reached, why in Persian; never libcurl's English.
    void theServiceLineSaysWhatTheCloudDid()
    {
        StatusSnapshot status;
        status.serviceOn = true;
        status.nowMs = 1'000'000;
        status.cloud.known = true;
        status.cloud.sinceMs = 1'000'000;
        const QString since = QStringLiteral("سرویس روشن است؛ سرور از ساعت ") +
                              QDateTime::fromMSecsSinceEpoch(1'000'000).toString(QStringLiteral("HH:mm"));
        const struct {
            Reason reason;
            QString rest;
        } cases[] = {
            {{StatusReason::TokenRefused, "HTTP 403"},
             QStringLiteral(" توکن این کلاینت را نمی‌پذیرد")},
            {{StatusReason::HttpStatus, "HTTP 500"},
             QStringLiteral(" با خطا پاسخ می‌دهد: خطای سرور 500")},
            {{StatusReason::Network, "Could not resolve host: api.tulmo.ir"},
             QStringLiteral(" پاسخ نمی‌دهد: نشانی سرور پیدا نشد")},
            {{StatusReason::Network, "Operation timed out after 10001 milliseconds with 0 bytes received"},
             QStringLiteral(" پاسخ نمی‌دهد: سرور در زمان مقرر پاسخ نداد")},
            {{StatusReason::Network, "Something libcurl never said before"},
             QStringLiteral(" پاسخ نمی‌دهد: اشکال در شبکه")},
        };
        for (const auto &c : cases) {
            status.cloud.reason = c.reason;
            QCOMPARE(ServiceLine(status), since + c.rest);
        }
        // Every cause a network failure can have reads without a Latin letter.
        for (const char *message :
             {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused",
              "Could not resolve host: x", "Timeout was reached",
              "SSL certificate problem: unable to get local issuer certificate",
              "Recv failure: Connection reset by peer", "Reply larger than 8388608 bytes",
              "The service could not answer the token check now (HTTP status 503)", "whatever"}) {
            const QString reason = PersianReason({StatusReason::Network, message});
            QVERIFY2(!reason.isEmpty() && !HasLatinLetters(reason), message);
        }

        // Start-up's retry, waiting and under way: the service is off only until the cloud answers.
        status.serviceOn = false;
        status.cloud.reason = {StatusReason::Network, "Timeout was reached"};
        status.cloud.retrying = true;
        status.cloud.nextTryMs = status.nowMs + 9'200;
        QCOMPARE(ServiceLine(status),
                 QStringLiteral("تلاش دوباره برای اتصال به سرور (تلاش بعدی تا 10 ثانیه دیگر)؛ آخرین خطا: "
                                "سرور در زمان مقرر پاسخ نداد"));
        status.cloud.nextTryMs = 0;
        QCOMPARE(ServiceLine(status), QStringLiteral("تلاش دوباره برای اتصال به سرور (در حال تلاش)؛ آخرین "
                                                     "خطا: سرور در زمان مقرر پاسخ نداد"));
        QCOMPARE(ServiceHealth(status), Health::Bad);
    }

    // With the log off the empty log box says so, in one line, in its usual place and size.
    // A printer's line: a queue that refuses jobs in Persian; the tickets inside its queue and
    // those printed once more, each after the waiting count.
    void thePrinterLineSaysWhatItsQueueHolds()
    {
        PrinterStatus printer;
        printer.name = "Kitchen";
        printer.state = PrinterState::Failing;
        printer.reason = {StatusReason::Stopped, kNotAcceptingJobs};
        printer.waiting = 3;
        printer.inSpooler = 2;
        printer.uncertain = 1;
        const QString line = PrinterLine(printer);
        QVERIFY2(line.startsWith(QStringLiteral("چاپگر Kitchen: صف چاپ متوقف است: فیش تازه نمی‌پذیرد (از ساعت ")),
                 qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("؛ 3 فیش در انتظار (2 فیش در صف خود چاپگر)؛ 1 فیش شاید دوبار چاپ شده باشد")),
                 qPrintable(line));
        QVERIFY2(!HasLatinLetters(line.mid(QStringLiteral("چاپگر Kitchen").size())), qPrintable(line));
        printer.reason = {StatusReason::Stopped, "Out of paper"};
        QVERIFY(PrinterLine(printer).contains(QStringLiteral("صف چاپ متوقف است: Out of paper")));
    }

    void theEmptyLogSaysTheLogIsOff()
    {
        for (const int showLog : {0, 1}) {
            std::ofstream(dir + "/config.ini")
                << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\nClientToken=test-client-token\nshowLog="
                << showLog << "\n[Service]\nApiUrl=" << service->apiUrl()
                << "\nPrintPageUrl=" << service->printPageUrl() << "\n";
            auto window = makeWindow();
            window->show();
            auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
            QCOMPARE(memo->placeholderText(),
                     showLog ? QString()
                             : QStringLiteral("گزارش خاموش است (showLog در config.ini)؛ اینجا فقط تأیید "
                                              "چاپ‌ها نوشته می‌شود"));
            QVERIFY(memo->isVisible());
            QVERIFY2(memo->height() > 150, qPrintable(QString::number(memo->height())));
        }
    }

    // "Printed today" is the store's count for the day, so a restart keeps it; the jobs waiting
    // drop at the job's end, not at the next reading every 3 s.
    void printedTodayOutlivesARestartAndWaitingDropsAtTheJobsEnd()
    {
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        writeConfig(service->apiUrl());
        const int64_t today = AgentStatus().today();
        for (int i = 0; i < 7; ++i)
            CountPrinted(db->store, today);
        // A job stored by an earlier run and listed again: one waits from the start.
        db->exec("insert into jobs(id,finId,jobTyp,factorId,jStatus) values(71,1,0,2,0)");
        service->addJob({.id = 71, .finId = 1, .factorId = 2});
        {
            auto window = makeWindow();
            window->findChild<QTimer *>(QStringLiteral("CountsTimer"))->stop();
            QLabel *counts = row(window.get(), "StatusCounts");
            QCOMPARE(counts->text(),
                     QStringLiteral("در انتظار چاپ: 1   چاپ‌شده امروز: 7"));
            QTRY_COMPARE_WITH_TIMEOUT(service->state().confirmedIds, std::vector<int64_t>{71}, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(
                counts->text(), QStringLiteral("در انتظار چاپ: 0   چاپ‌شده امروز: 8"),
                1000);
        }
        auto restarted = makeWindow();
        QCOMPARE(row(restarted.get(), "StatusCounts")->text(),
                 QStringLiteral("در انتظار چاپ: 0   چاپ‌شده امروز: 8"));
    }

    // Where nothing opens folders (no file manager), the button shows the folder's path to copy.
    void theSupportFolderWithoutAnOpenerShowsItsPath()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), nullptr, nullptr); // the platform's own
        window->findChild<QPushButton *>(QStringLiteral("SupportFolderButton"))->click();
        QCOMPARE(boxes.selectable.size(), 1);
        QVERIFY2(boxes.selectable[0].endsWith(QDir::toNativeSeparators(QString::fromStdString(dir))),
                 qPrintable(boxes.selectable[0]));
        QVERIFY(boxes.selectable[0].startsWith(QStringLiteral("پوشه گزارش پشتیبانی باز نشد")));
    }

    // Without the print tool beside the program (as on Windows, where nothing else prints), the
    // panel says so in red with the folder and a button to it, the tray says it, and the support
    // log says it once however many prints fail for it; the tool put back clears it all and the
    // waiting ticket prints, without a restart.
    void aMissingPrintToolIsSaidOnTheWindowOnceInTheSupportLogAndClearsWhenPutBack()
    {
        writeConfig(service->apiUrl());
        service->addJob({.id = 71, .finId = 1, .factorId = 7001});
        const std::string toolDir = dir + "/program";
        std::filesystem::create_directory(toolDir);
        auto window = makeToolWindow(toolDir);
        window->show();

        QLabel *line = row(window.get(), "StatusPrintTool");
        QVERIFY(line && line->isVisible());
        const QString folder = QDir::toNativeSeparators(QString::fromStdString(toolDir));
        QCOMPARE(line->text(),
                 QStringLiteral("ابزار چاپ SumatraPDF.exe پیدا نشد؛ هیچ فیشی چاپ "
                                "نمی‌شود. آن را در این پوشه بگذارید:\n") +
                     folder);
        QCOMPARE(health(window.get(), "StatusPrintTool"), static_cast<int>(Health::Bad));
        // Above the printers, under the service line.
        QVERIFY(line->mapTo(window.get(), QPoint()).y() >
                row(window.get(), "StatusService")->mapTo(window.get(), QPoint()).y());
        QVERIFY(line->mapTo(window.get(), QPoint()).y() <
                row(window.get(), "StatusPrinter0")->mapTo(window.get(), QPoint()).y());
        const auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
        QCOMPARE(
            tray->toolTip(),
            QStringLiteral(
                "ابزار چاپ SumatraPDF.exe پیدا نشد؛ هیچ فیشی چاپ نمی‌شود"));

        // Where nothing opens folders, the button gives the folder's path to copy.
        auto *button = window->findChild<QPushButton *>(QStringLiteral("PrintToolFolderButton"));
        QVERIFY(button && button->isVisible());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), nullptr, nullptr);
        button->click();
        QCOMPARE(boxes.selectable, QStringList{QStringLiteral("پوشه برنامه باز نشد؛ نشانی آن:\n") + folder});
        // Where something does, that is all it does.
        FolderOpener opener;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        button->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(toolDir))});
        QCOMPARE(boxes.selectable.size(), 1);

        // The ticket is tried at every poll and fails for it each time.
        QTRY_VERIFY_WITH_TIMEOUT(test::Occurrences(test::ReadText(supportLogPath()), "DownloadAndPrintPDF\n") >= 3, 10000);
        QCOMPARE(health(window.get(), "StatusPrinter0"), static_cast<int>(Health::Bad));
        std::string log = test::ReadText(supportLogPath());
        QCOMPARE(test::Occurrences(log, "Status: print tool missing (SumatraPDF.exe not found: "), 1);
        QCOMPARE(test::Occurrences(log, "SumatraPDF.exe not found"), 1);

        // Put back: the line goes at the next look, and the waiting ticket prints.
        std::filesystem::copy_file(FAKE_PRINT_TOOL, toolDir + "/SumatraPDF.exe");
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(service->state().confirmedIds.size() == 1, 10000);
        QCOMPARE(tray->toolTip().contains(QStringLiteral("SumatraPDF")), false);
        log = test::ReadText(supportLogPath());
        QCOMPARE(test::Occurrences(log, "Status: print tool found again: "), 1);
        QCOMPARE(test::Occurrences(log, "SumatraPDF.exe not found"), 1);
    }

    // With no ticket to print, the tool is still looked for now and then: taken away or put back
    // while the agent idles, the line follows.
    void thePrintToolLineFollowsTheFolderWithNoTicketToPrint()
    {
        writeConfig(service->apiUrl());
        auto window = makeToolWindow(dir);
        window->show();
        QLabel *line = row(window.get(), "StatusPrintTool");
        QVERIFY(line->isVisible());
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 10000);
        std::filesystem::remove(dir + "/SumatraPDF.exe");
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
        QVERIFY(service->state().confirmedIds.empty());
    }

    // The tray's menu does what the window's buttons do, the close question included.
    void theTrayMenuDrivesTheWindow()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QMenu *menu = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"))->contextMenu();
        QVERIFY(menu);
        QStringList texts;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("نمایش پنجره"), QStringLiteral("تنظیمات چاپ"),
                                     QStringLiteral("توقف سرویس"), QStringLiteral("پوشه گزارش پشتیبانی"),
                                     QStringLiteral("خروج")}));
        const auto action = [&](const char *name) { return menu->findChild<QAction *>(QLatin1String(name)); };

        QVERIFY(!window->isVisible());
        action("TrayShowWindow")->trigger();
        QVERIFY(window->isVisible());

        action("TraySwitchService")->trigger();
        QCOMPARE(window->serviceTag(), 0);
        QCOMPARE(action("TraySwitchService")->text(), QStringLiteral("شروع سرویس"));
        action("TraySwitchService")->trigger();
        QCOMPARE(window->serviceTag(), 1);
        QCOMPARE(action("TraySwitchService")->text(), QStringLiteral("توقف سرویس"));

        bool settingsOpened = false;
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                settingsOpened = dialog->objectName() == QStringLiteral("PrintSettFrm");
                dialog->reject();
            }
        });
        action("TrayPrintSettings")->trigger();
        QVERIFY(settingsOpened);
        QCOMPARE(window->serviceTag(), 0);

        QDesktopServices::setUrlHandler(QStringLiteral("file"), nullptr, nullptr);
        action("TraySupportFolder")->trigger();
        QCOMPARE(boxes.selectable.size(), 1);

        // The question is answered No: the window stays.
        action("TrayExit")->trigger();
        QCOMPARE(boxes.asked, QStringList{QStringLiteral("مایل به خروج از برنامه می باشید؟")});
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(StatusWindowTest)
#include "status_window_qtest.moc"
