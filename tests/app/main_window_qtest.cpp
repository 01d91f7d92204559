// The main window on the offscreen platform, against the stand-in service: start-up outcomes,
// the service switch, the status bar, the close question and the print settings button.
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/single_instance.h"
#include "settings/message_boxes.h"
#include "settings/printer_source.h"
#include "tests/app/scripted_boxes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace tulmo;
using test::ScriptedBoxes;

namespace {

// Error boxes that stay open a while in an event loop of their own, as a real box does, and
// count how many are open at once.
class LingeringErrorBoxes final : public MessageBoxes {
public:
    // Only showError does anything here; inform is silent and every yes-or-no question is answered
    // No.
    void inform(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &) override { return false; }
    // Each call records its text and the number of boxes open at that moment, then keeps running
    // events in a nested loop for 1.5 seconds, so the window's timers and hand-backs go on while
    // the box stays open.
    void showError(QWidget *, const QString &text) override
    {
        const OpenScope openScope;
        shown << text;
        // deepest keeps the highest count any call saw; a box opened from inside another box's
        // loop would raise it to 2.
        deepest = std::max(deepest, openBoxes());
        QEventLoop loop;
        // 1500 ms is well above the 200 ms intervals of FastService, so several polls fall due
        // while one box is open.
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The texts of all error boxes, in the order they were shown.
    QStringList shown;
    int deepest = 0;
};

// Reports the same single printer, "Kitchen", on every read.
class FixedPrinters final : public PrinterSource {
public:
    PrinterList read() override { return {{QStringLiteral("Kitchen")}, 0}; }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Service options with 200 ms normal and error intervals, for the test that needs many polls
    // in a short time.
    static fake::ServiceOptions FastService()
    {
        fake::ServiceOptions options;
        options.normalInterval = 200;
        options.errorInterval = 200;
        return options;
    }

    // Installed as the current boxes in init; tests set its answer and read the questions and
    // errors it recorded.
    ScriptedBoxes boxes;
    FixedPrinters printers;
    std::unique_ptr<fake::FakeService> service;
    std::unique_ptr<test::TempStore> db;
    std::string dir;
    // Shared between each window and the receiver made on it in init.
    std::shared_ptr<QtHandBackQueue> queue;
    std::unique_ptr<HandBackReceiver> receiver;
    // Counted by the quit callback handed to the window, so a test can see whether and when the
    // window asked the program to end.
    int quitRequests = 0;

    // Writes config.ini into the test's folder. apiUrl may point at a stopped service, while
    // PrintPageUrl always comes from the current one; showLog is written as given.
    void writeConfig(const std::string &apiUrl, int showLog = 1)
    {
        std::ofstream(dir + "/config.ini") << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\n"
                                              "ClientToken=test-client-token\nshowLog="
                                           << showLog << "\n[Service]\nApiUrl=" << apiUrl
                                           << "\nPrintPageUrl=" << service->printPageUrl() << "\n";
    }
    // Builds the window on this test's store, queue and printers, with the test folder as both of
    // its folders, then calls storeOpened(); the tests check start-up outcomes such as boxes and
    // the service tag right after this returns.
    std::unique_ptr<TMainForm> makeWindow()
    {
        auto window = std::make_unique<TMainForm>(
            TMainForm::Deps{db->store, queue, printers, dir, dir, false, [this] { ++quitRequests; }});
        window->storeOpened();
        return window;
    }
    // Tries a button first and then a label by that object name; a missing widget yields a marker
    // text, so the comparison fails showing the name instead of dereferencing null.
    static QString text(QWidget *root, const char *name)
    {
        if (auto *b = root->findChild<QPushButton *>(QLatin1String(name)))
            return b->text();
        if (auto *l = root->findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // The whole text of the LogMemo widget, for substring checks.
    static QString log(QWidget *root)
    {
        return root->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"))->toPlainText();
    }

private Q_SLOTS:
    // Runs before each test: a new service, an empty store, a new folder, queue and receiver, so
    // no state carries over from one test to the next.
    void init()
    {
        // Assigning a fresh object clears the answer and all recorded texts left by the previous
        // test.
        boxes = ScriptedBoxes();
        MessageBoxes::setCurrent(&boxes);
        service = std::make_unique<fake::FakeService>();
        service->start();
        db = std::make_unique<test::TempStore>();
        dir = test::MakeUniqueTempFolder();
        queue = std::make_shared<QtHandBackQueue>();
        receiver = std::make_unique<HandBackReceiver>(queue);
        quitRequests = 0;
    }
    // Each window is local to its test and already destroyed here; removing the folder also drops
    // config.ini and any print log written by the fake print tool.
    void cleanup()
    {
        receiver.reset();
        service.reset();
        db.reset();
        std::filesystem::remove_all(dir);
        MessageBoxes::setCurrent(nullptr);
    }

    void acceptedTokenSwitchesTheServiceOnAndPolls()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Tulmo Printer Service 1.0"));
        QCOMPARE(window->serviceTag(), 1);
        QCOMPARE(text(window.get(), "Button1"), QStringLiteral("توقف سرویس"));
        QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("Button1"))->property("tag").toInt(), 1);
        QCOMPARE(text(window.get(), "Button2"), QStringLiteral("تنظیمات چاپ"));
        QCOMPARE(text(window.get(), "StatusBar1Panel0"), QStringLiteral("نسخه 1.0  "));
        QCOMPARE(text(window.get(), "StatusBar1Panel1"), QStringLiteral("Tulmo آیدی 12"));
        QCOMPARE(text(window.get(), "StatusBar1Panel2"), QStringLiteral("شماره کلاینت 1"));
        QVERIFY(window->pollTimer().isEnabled());
        // Waits up to 10 s for the first poll's empty job list to reach the log.
        QTRY_VERIFY_WITH_TIMEOUT(log(window.get()).contains(QStringLiteral("RespText: []")), 10000);
        QVERIFY(boxes.errors.isEmpty());
    }

    void refusedTokenShowsTheMessageAndLeavesTheServiceOff()
    {
        // A reply with result 0 makes the token check at start-up fail.
        service->setChkAuthReply(std::string(R"({"result":0})"));
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QCOMPARE(boxes.informed, QStringList{QStringLiteral("نتیجه استعلام توکن نامعتبر می باشد")});
        // The first-run setup follows instead of the end (tests/app/first_run_qtest.cpp).
        QCOMPARE(quitRequests, 0);
        QCOMPARE(window->serviceTag(), 0);
        QCOMPARE(text(window.get(), "Button1"), QStringLiteral("شروع سرویس"));
    }

    void unreachableServiceShowsTheErrorAndOpensWithTheServiceOff()
    {
        // The port is kept so the service can come back at the same address the config names.
        const int port = service->port();
        const std::string url = service->apiUrl();
        service->stop();
        writeConfig(url);
        auto window = makeWindow();
        QCOMPARE(boxes.errors.size(), 1);
        // Only the final period is checked, since the rest of the text depends on the network
        // message.
        QVERIFY(boxes.errors[0].endsWith(QLatin1Char('.')));
        QCOMPARE(window->serviceTag(), 0);
        QCOMPARE(text(window.get(), "StatusBar1Panel1"), QStringLiteral("Tulmo آیدی 12"));
        QVERIFY(!window->pollTimer().isEnabled());

        // Switched on by hand, it polls at once and keeps polling: the intervals stayed 0, so
        // the default interval takes their place.
        service->start(port);
        window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(log(window.get()).contains(QStringLiteral("RespText: []")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(window->pollTimer().isEnabled(), 10000);
        // 60000 ms is the default interval used in place of the zero intervals.
        QCOMPARE(window->pollTimer().interval(), 60000u);
    }

    void aTokenRetryThatSucceedsUnderThePrinterSettingsLeavesTheServiceOff()
    {
        const int port = service->port();
        const std::string url = service->apiUrl();
        service->stop();
        writeConfig(url);
        auto window = makeWindow();
        QCOMPARE(boxes.errors.size(), 1);
        QCOMPARE(window->serviceTag(), 0);

        // The service comes up while someone edits the printers; the agent's retry finds it.
        service->start(port);
        // Set once the watch has seen a token check reach the service while the settings dialog is
        // open.
        bool retriedWhileOpen = false;
        QTimer watch;
        // click() below blocks inside the modal dialog's event loop, so this slot does all the
        // work: it waits for the dialog, then for a token check, then lets one more tick pass, and
        // finally rejects the dialog.
        connect(&watch, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (service->state().kindCounts[fake::KindName(fake::RequestKind::ChkAuth)] < 1 &&
                !retriedWhileOpen) {
                return;
            }
            if (!retriedWhileOpen) {
                retriedWhileOpen = true;
                return; // one more round for the hand-back of the retry
            }
            // qWait keeps processing events, so the retry's result can arrive through the queue
            // before the dialog closes.
            QTest::qWait(300);
            dialog->reject();
        });
        watch.start(50);
        window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
        // click() returns only after the dialog was rejected, so by now the watch has run through
        // all its steps.
        QVERIFY(retriedWhileOpen);
        QTest::qWait(500);
        QCOMPARE(window->serviceTag(), 0);
        QVERIFY(!window->pollTimer().isEnabled());
        // No poll ever reached the service, so a token check that succeeded under the dialog did
        // not switch the service on.
        QCOMPARE(service->state().kindCounts[fake::KindName(fake::RequestKind::Poll)], int64_t(0));
    }

    void switchTurnsOffAndOnAgainWithAPollAtOnce()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        // The service must have seen two requests before the switch is turned off.
        QVERIFY(service->waitForRequests(2, std::chrono::seconds(10)));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("Button1"));
        button->click();
        QCOMPARE(window->serviceTag(), 0);
        QCOMPARE(button->text(), QStringLiteral("شروع سرویس"));
        QVERIFY(!window->pollTimer().isEnabled());
        button->click();
        QCOMPARE(window->serviceTag(), 1);
        // A third request must arrive once the service is switched on again, without waiting for a
        // poll interval.
        QVERIFY(service->waitForRequests(3, std::chrono::seconds(10)));
    }

    void closeAnsweredNoKeepsEverything()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        window->show();
        // The scripted boxes answer No to the close question.
        boxes.answer = false;
        window->close();
        QCOMPARE(boxes.asked, QStringList{QStringLiteral("مایل به خروج از برنامه می باشید؟")});
        // With No, the window stays visible and the service and its timer keep running.
        QVERIFY(window->isVisible());
        QCOMPARE(quitRequests, 0);
        QCOMPARE(window->serviceTag(), 1);
        QVERIFY(window->pollTimer().isEnabled());
    }

    void printSettingsButtonLeavesTheServiceOff()
    {
        writeConfig(service->apiUrl());
        auto window = makeWindow();
        QCOMPARE(window->serviceTag(), 1);
        bool sawDialog = false;
        // Runs inside the modal dialog's event loop, started by the click below, and records
        // whether the open dialog is the print settings one before rejecting it.
        QTimer::singleShot(200, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                sawDialog = dialog->objectName() == QStringLiteral("PrintSettFrm");
                dialog->reject();
            }
        });
        window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
        QVERIFY(sawDialog);
        // Opening the settings switched the service off, and rejecting them did not switch it back
        // on.
        QCOMPARE(window->serviceTag(), 0);
        QCOMPARE(text(window.get(), "Button1"), QStringLiteral("شروع سرویس"));
        QVERIFY(!window->pollTimer().isEnabled());
        // The dialog object is gone once it has closed.
        QVERIFY(!window->findChild<QDialog *>(QStringLiteral("PrintSettFrm")));
    }

    void aReplyWaitsWhileThePrinterSettingsAreOpen()
    {
        writeConfig(service->apiUrl());
        // The fake print tool is copied into the program folder under the file name the window
        // uses; FAKE_PRINT_LOG tells it where to write its log.
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        auto window = makeWindow();
        // The first poll has finished before the delay is set, so only the next poll is slowed.
        QTRY_VERIFY_WITH_TIMEOUT(log(window.get()).contains(QStringLiteral("RespText: []")), 10000);

        // The next poll is under way when the window opens; its job waits for the window to close.
        fake::Fault slow;
        slow.type = fake::FaultType::Delay;
        slow.delayMs = 300;
        // Poll replies are held back 300 ms, so this reply arrives after the dialog has opened.
        service->setFault(fake::RequestKind::Poll, slow);
        service->addJob({.id = 77, .finId = 1, .factorId = 2});
        // The timer is stopped and its tick called by hand, so exactly one poll is under way when
        // the button is clicked.
        window->pollTimer().setEnabled(false);
        window->core().poll().TimerPollTimer();
        // The window closes once the reply is known to wait, or after a limit that fails the test.
        int confirmedWhileOpen = -1;
        QElapsedTimer open;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // open starts timing on the first tick that finds the dialog.
            if (!open.isValid())
                open.start();
            // As soon as the reply waits, the confirmations so far are recorded and the dialog is
            // closed; without a waiting reply the dialog stays open for up to 10 s, after which
            // confirmedWhileOpen stays -1 and the test fails.
            if (window->core().jobs().replyWaiting())
                confirmedWhileOpen = static_cast<int>(service->state().confirmedIds.size());
            else if (open.elapsed() < 10000)
                return;
            dialog->reject();
        });
        watch.start(20);
        window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
        // 0 means no job was confirmed while the dialog was open.
        QCOMPARE(confirmedWhileOpen, 0);
        // After the dialog closes, the waiting job 77 is dispatched and confirmed.
        QTRY_COMPARE_WITH_TIMEOUT(service->state().confirmedIds, std::vector<int64_t>{77}, 10000);
        qunsetenv("FAKE_PRINT_LOG");
    }

    void printSettingsPressedDuringADispatchOpenAfterIt()
    {
        writeConfig(service->apiUrl());
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        // A Kitchen printer row with a print count of 1 gives job 88 one print.
        db->exec(
            "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Kitchen',1,'','k')");
        service->addJob({.id = 88, .finId = 1, .factorId = 2});

        bool pressed = false;
        bool dialogSeen = false;
        // Starts true so the check below also fails if the dialog was never seen.
        bool busyAtDialog = true;
        size_t confirmedAtDialog = 0;
        QTimer watch;
        // Declared before the watch is connected so the lambda can reach it; it stays null until
        // makeWindow returns.
        std::unique_ptr<TMainForm> window;
        connect(&watch, &QTimer::timeout, [&] {
            if (!window)
                return;
            if (!pressed && window->core().jobs().running()) {
                pressed = true; // in the pause after the printer; clicked apart from this slot,
                                // which must stay free to close the dialog
                QTimer::singleShot(0, window.get(), [&] {
                    window->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
                });
            }
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                dialogSeen = true;
                busyAtDialog = window->core().jobs().running();
                confirmedAtDialog = service->state().confirmedIds.size();
                dialog->reject();
            }
        });
        watch.start(20);
        window = makeWindow();
        QTRY_VERIFY_WITH_TIMEOUT(dialogSeen, 15000);
        QVERIFY(pressed);
        // The dialog opened only after the dispatch had ended, with job 88 already confirmed.
        QVERIFY(!busyAtDialog);
        QCOMPARE(confirmedAtDialog, size_t(1));
        QCOMPARE(window->serviceTag(), 0);
        qunsetenv("FAKE_PRINT_LOG");
    }

    void anErrorAtEveryPollNeverStacksBoxes()
    {
        LingeringErrorBoxes lingering;
        MessageBoxes::setCurrent(&lingering);
        // Replaces the service made in init with the fast one, which destroys the old one.
        service = std::make_unique<fake::FakeService>(FastService());
        service->start();
        // A job id of 1.5 is not an integer, so every poll reply fails to parse.
        service->addRawJob(R"({"id":1.5})");
        writeConfig(service->apiUrl(), 0);
        auto window = makeWindow();
        // Several polls fail while the first box is open; each later error goes to the log.
        QTRY_VERIFY_WITH_TIMEOUT(lingering.shown.size() >= 2, 15000);
        QCOMPARE(lingering.deepest, 1);
        QVERIFY(log(window.get()).contains(QStringLiteral("Error: '1.5' is not a valid integer value.")));
        // The scripted boxes are restored before lingering goes out of scope.
        MessageBoxes::setCurrent(&boxes);
    }

    void theWindowLivesWhileAnInvoiceDownloadsAndYesEndsAfterTheJob()
    {
        writeConfig(service->apiUrl());
        std::filesystem::copy_file(FAKE_PRINT_TOOL, dir + "/SumatraPDF.exe");
        qputenv("FAKE_PRINT_LOG", QByteArray::fromStdString(dir + "/prints.jsonl"));
        fake::Fault slow;
        slow.type = fake::FaultType::Delay;
        slow.delayMs = 2000;
        // Each invoice download is held back 2 s, leaving time to act while it waits.
        service->setFault(fake::RequestKind::PrintPage, slow);
        // Two jobs in one reply; only the first is to be printed.
        service->addJob({.id = 71, .finId = 1, .factorId = 2});
        service->addJob({.id = 72, .finId = 1, .factorId = 3});

        std::unique_ptr<TMainForm> window;
        bool lineDuringDownload = false;
        int quitsDuringDispatch = -1;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            // Acts only while a download is under way: its start is logged and its end is not.
            if (!window || !log(window.get()).contains(QStringLiteral("Downloading PDF: ")) ||
                log(window.get()).contains(QStringLiteral("PDF downloaded successfully")))
                return;
            // Stopped first, so the nested event processing below does not enter this slot again.
            watch.stop();
            // A line handed back by another thread shows while the download waits.
            std::thread([&] { window->log().addLog("from another thread"); }).join();
            QTRY_VERIFY(log(window.get()).contains(QStringLiteral("from another thread")));
            lineDuringDownload = !log(window.get()).contains(QStringLiteral("PDF downloaded successfully"));
            // The close question works, and Yes waits for this job.
            boxes.answer = true;
            window->close();
            // Read right after close(): Yes does not end the program until the current job is
            // finished.
            quitsDuringDispatch = quitRequests;
        });
        watch.start(20);
        window = makeWindow();
        // The one quit request comes once job 71 has finished.
        QTRY_VERIFY_WITH_TIMEOUT(quitRequests == 1, 15000);
        QVERIFY(lineDuringDownload);
        QCOMPARE(quitsDuringDispatch, 0);
        QCOMPARE(service->state().confirmedIds, std::vector<int64_t>{71});
        // The second job of that reply is not taken once the program is ending.
        QTest::qWait(500);
        // No download was made for factorId 3, so job 72 was never taken.
        QCOMPARE(service->state().downloads.count(3), size_t(0));
        qunsetenv("FAKE_PRINT_LOG");
    }

    void logKeepsTheNewestLinesWithinItsBound()
    {
        writeConfig(service->apiUrl(), 0);
        auto window = makeWindow();
        auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
        // Undo is off, so appended lines are not kept in undo history.
        QVERIFY(!memo->isUndoRedoEnabled());
        for (int i = 0; i < 5000; ++i)
            window->log().appendDirect("line " + std::to_string(i));
        QCOMPARE(memo->document()->blockCount(), 5000);
        QCOMPARE(memo->document()->firstBlock().text(), QStringLiteral("line 0"));
        // Past the bound a tenth of the log goes at once, oldest first, in order.
        window->log().appendDirect("line 5000");
        QCOMPARE(memo->document()->blockCount(), 4500);
        QCOMPARE(memo->document()->firstBlock().text(), QStringLiteral("line 501"));
        QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("line 5000"));
        for (int i = 5001; i < 10000; ++i)
            window->log().appendDirect("line " + std::to_string(i));
        QVERIFY(memo->document()->blockCount() <= 5000);
        QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("line 9999"));
        // The first line's number equals 10000 minus the line count, so the lines kept form one
        // unbroken run ending at 9999.
        QCOMPARE(memo->document()->firstBlock().text(),
                 QStringLiteral("line %1").arg(10000 - memo->document()->blockCount()));
        // A body with line breaks shows as several lines, and never as markup.
        window->log().appendDirect("RespText: <b>a</b>\r\nb");
        // The CRLF split the body into two lines, and the bold tags stayed literal text.
        QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("b"));
        QCOMPARE(memo->document()->lastBlock().previous().text(), QStringLiteral("RespText: <b>a</b>"));
    }

    void pollTimerSemantics()
    {
        QtPollTimer timer;
        int ticks = 0;
        timer.onTimer = [&] { ++ticks; };
        timer.setInterval(0);
        timer.setEnabled(true);
        QTest::qWait(100);
        QCOMPARE(ticks, 0); // an interval of 0 never fires

        timer.setInterval(1000); // a different interval on an enabled timer restarts it
        QVERIFY(timer.timer().isActive());
        QTest::qWait(400);
        // After 400 ms of a 1000 ms interval, at most 700 ms should remain, which allows for
        // scheduling slack.
        const int remaining = timer.timer().remainingTime();
        QVERIFY(remaining <= 700);
        timer.setInterval(1000); // the same interval changes nothing
        timer.setEnabled(true);  // nor does enabling an enabled timer
        QVERIFY(timer.timer().remainingTime() <= remaining);
        timer.setInterval(3000);
        // Setting 3000 restarts the timer, so more than 2000 ms remain.
        QVERIFY(timer.timer().remainingTime() > 2000);

        timer.setEnabled(false);
        timer.setInterval(50); // a disabled timer only stores its interval
        QVERIFY(!timer.timer().isActive());
        QCOMPARE(timer.interval(), 50u);
        timer.setEnabled(true);
        // Enabled with the stored 50 ms interval, it fires repeatedly.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 5000);
    }

    void secondCopyShowsTheMessageAndMakesNoWindow()
    {
        // The process id in the name keeps concurrent test runs from sharing one lock.
        const std::string name =
            "TulmoPrinterServiceTest-" + std::to_string(QCoreApplication::applicationPid());
        // On Linux the lock file goes to the runtime folder: the test's own, so none is left in
        // /tmp after it.
        const bool hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        // Both the value and whether it was set are kept, so the variable can be restored exactly
        // as it was.
        const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
        // The copy already running holds the lock from a thread of its own, as a Windows mutex
        // is taken again by the thread that owns it.
        std::promise<bool> taken;
        std::promise<void> done;
        // The holder thread takes the lock and keeps it until done is set, which happens only
        // after RunAgent has returned.
        std::thread holder([&] {
            taken.set_value(platform::AcquireSingleInstance(name));
            done.get_future().wait();
        });
        const bool held = taken.get_future().get();
        StartupOptions options;
        options.instanceName = name;
        options.appDirectory = dir;
        // RunAgent runs only if the lock was taken; otherwise -1 makes the code check fail along
        // with held.
        const int code = held ? RunAgent(options) : -1;
        done.set_value();
        holder.join();
        if (hadRuntimeDir)
            qputenv("XDG_RUNTIME_DIR", runtimeDir);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(held);
        QCOMPARE(code, 0);
        QCOMPARE(boxes.informed, QStringList{QStringLiteral("سرویس Tulmo پیش از این اجرا شده است")});
        // No top-level widget named MainForm was created.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != QStringLiteral("MainForm"));
        // RunAgent wrote no config.ini into its folder.
        QVERIFY(!std::filesystem::exists(dir + "/config.ini"));
    }
};

// Creates the application and runs each private slot as a test, with init before and cleanup after
// each one.
QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
