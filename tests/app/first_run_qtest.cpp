// The first-run setup window on the offscreen platform, against the stand-in service: through the
// program's real start-up (RunAgent) with the placeholder token, its fields typed in Persian and
// Arabic-Indic digits, test pressed for each of the cloud's answers, then save, the service on,
// and a later start reading the file; and the window after a refused token, its checks and its
// cancel.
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
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using namespace tulmo;
using test::ScriptedBoxes;

namespace {

// Gives the same one-printer list on every read, so each test sees the same printers whatever the
// machine has.
class FixedPrinters final : public PrinterSource {
public:
    PrinterList read() override { return {{QStringLiteral("Kitchen")}, 0}; }
};

// The whole text the refused-token test expects as the only information box; it is compared
// exactly, so the program's wording and this string must match.
const QString kRefused = QStringLiteral("نتیجه استعلام توکن نامعتبر می باشد");
// The cause texts come from SetupCauseText itself, so the tests check which cause the window
// shows, not how it is worded.
const QString kDefaultTokenCause = QString::fromStdString(SetupCauseText(SetupCause::DefaultToken));
const QString kRefusedCause = QString::fromStdString(SetupCauseText(SetupCause::TokenRefused));

// Finds the setup window by its object name, and only while it is visible, so a hidden one counts
// as gone; this lets the tests wait for it to close by waiting for null.
QWidget *SetupWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("FirstRunWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

// Unlike SetupWindow this ignores visibility, so callers test isVisible themselves.
QWidget *MainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("MainForm"))
            return widget;
    return nullptr;
}

// A null root gives null rather than a call on a null pointer, for example when MainWindow found
// nothing; callers still dereference the result, so a missing widget fails at the use.
template <typename T> T *Child(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
}

// The label where the window shows both the outcome of test and the problem found in an entry.
QString Answer(QWidget *setup)
{
    return Child<QLabel>(setup, "AnswerLabel")->text();
}

// Types text into the field as a keyboard does, after clearing it.
void Type(QWidget *setup, const char *field, const QString &text)
{
    auto *edit = Child<QLineEdit>(setup, field);
    // Clearing first makes each call replace the field's whole text, so typing a second token
    // leaves only that token.
    edit->clear();
    // Key by key with the character each key gives: QTest::keyClicks knows ASCII keys only.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A real left click sent through the event system, so the button's clicked handling runs as it
// does for a user.
void Press(QWidget *setup, const char *button)
{
    QTest::mouseClick(Child<QPushButton>(setup, button), Qt::LeftButton);
}

} // namespace

// init gives each slot a new fake service and temporary folder, and cleanup removes them; boxes is
// installed as the current message boxes, so dialogs are recorded in its lists instead of shown.
class FirstRunTest : public QObject {
    Q_OBJECT

private:
    // Reset in init so informed and errors start empty for each test.
    ScriptedBoxes boxes;
    FixedPrinters printers;
    // Held by pointer so init can make a new one for each test and cleanup can reset it.
    std::unique_ptr<fake::FakeService> service;
    std::unique_ptr<test::TempFolder> folder;
    // Cached folder path; the config, store and runtime paths are all built from it.
    std::string dir;

    std::string configPath() const { return dir + "/config.ini"; }
    // The caller's Client lines must each end in a newline; showLog and a Service section pointing
    // at this test's fake service follow, so whatever the program calls reaches the fake on its
    // own port.
    void writeConfig(const std::string &client)
    {
        test::WriteText(configPath(), "[Client]\n" + client +
                                          "showLog=1\n\n[Service]\nApiUrl=" + service->apiUrl() +
                                          "\nPrintPageUrl=" + service->printPageUrl() + "\n");
    }
    // Makes an empty file, then runs the schema script in it through openExisting, so RunAgent
    // finds a database with its tables at options.databasePath.
    std::string provisionStore()
    {
        const std::string path = dir + "/TulmoSrv.db";
        test::WriteText(path, "");
        Database installer;
        installer.openExisting(path);
        installer.exec(test::ReadText(test::SchemaSqlPath()));
        return path;
    }

private Q_SLOTS:
    void init()
    {
        boxes = ScriptedBoxes();
        // Installed before any window is made, so every box the program shows goes to the scripted
        // one.
        MessageBoxes::setCurrent(&boxes);
        fake::ServiceOptions options;
        // The same number the first run later types as PcNumber and expects in the request as
        // pcId=3.
        options.pcId = 3;
        options.normalInterval = 200;
        options.errorInterval = 200;
        service = std::make_unique<fake::FakeService>(options);
        service->start();
        folder = std::make_unique<test::TempFolder>("tulmo-first-run-");
        dir = folder->path();
    }
    // Resets what init made and uninstalls the scripted boxes, so nothing from one test reaches
    // the next.
    void cleanup()
    {
        service.reset();
        folder.reset();
        MessageBoxes::setCurrent(nullptr);
    }

    // The whole first run, as a shop meets it: the program starts with the installer's token, the
    // setup window opens over the main window (the service off), the answers of the cloud come
    // back into it while it stays alive, and save starts the service with the values written.
    void setupThroughTheRealStartUp()
    {
        // The installer's values: id 30380, PcNumber 1, ReportId 9 and the placeholder token,
        // which should make start-up open setup with the DefaultToken cause.
        writeConfig("TulmoId=30380\nPcNumber=1\nReportId=9\nClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX\n");
        // Snapshot used later to show that pressing test never writes the file.
        const std::string before = test::ReadText(configPath());
        // Kept so the service can be restarted on the same port after the unreachable step,
        // leaving the ApiUrl written in config.ini valid.
        const int port = service->port();

        // The program's own start-up runs the event loop; the shop's steps run inside it.
        QStringList steps;
        // Shows the script reached its end or its early exit, rather than RunAgent returning
        // without it.
        bool scriptDone = false;
        // RunAgent blocks until the program quits, so the shop's steps are queued with a zero
        // timer and run once its event loop has started.
        QTimer::singleShot(0, this, [&] {
            // A failed check records its name instead of stopping, so one run reports every failed
            // step together in QVERIFY2; it returns ok so a check can also gate the rest.
            const auto step = [&](const char *name, bool ok) {
                if (!ok)
                    steps << QLatin1String(name);
                return ok;
            };
            // Marks the script done and asks the program to quit, which is what makes RunAgent
            // return here.
            const auto finish = [&] {
                scriptDone = true;
                RequestQuit();
            };
            // Only this step gates: without the window every later step would dereference null, so
            // the script ends at once.
            if (!step("window opens", QTest::qWaitFor([] { return SetupWindow() != nullptr; }, 10000)))
                return finish();
            QWidget *setup = SetupWindow();
            QWidget *main = MainWindow();
            step("main window behind it", main && main->isVisible());
            // Button1 still offers to start the service, so the service was not started while
            // setup is open.
            step("service off", Child<QPushButton>(main, "Button1")->text() == QStringLiteral("شروع سرویس"));
            // The cloud has not been contacted with the placeholder token.
            step("nothing sent yet", service->requests().empty());
            step("title", setup->windowTitle() == QStringLiteral("راه‌اندازی Tulmo"));
            step("right to left", setup->layoutDirection() == Qt::RightToLeft);
            step("cause", Child<QLabel>(setup, "CauseLabel")->text() == kDefaultTokenCause);
            // Shown with the platform's own separators.
            step("path", QDir::fromNativeSeparators(Child<QLabel>(setup, "ConfigPathLabel")->text()) ==
                             QDir::fromNativeSeparators(QString::fromStdString(configPath())));
            step("id from the file",
                 Child<QLineEdit>(setup, "TulmoIdEdit")->text() == QStringLiteral("30380"));
            auto *token = Child<QLineEdit>(setup, "ClientTokenEdit");
            // The placeholder is not offered back, so the field starts empty.
            step("no placeholder to keep", token->text().isEmpty());
            step("token hidden", token->echoMode() == QLineEdit::Password);
            // Clicked twice to show that the check box switches the echo mode both ways.
            QTest::mouseClick(Child<QCheckBox>(setup, "ShowTokenCheck"), Qt::LeftButton);
            step("token shown", token->echoMode() == QLineEdit::Normal);
            QTest::mouseClick(Child<QCheckBox>(setup, "ShowTokenCheck"), Qt::LeftButton);
            step("token hidden again", token->echoMode() == QLineEdit::Password);

            // Persian and Arabic-Indic digits, a token of someone else's: refused.
            Type(setup, "TulmoIdEdit", QStringLiteral("۱۲"));
            // The id in Persian digits and the number in Arabic-Indic ones, so both digit sets
            // reach the request.
            Type(setup, "PcNumberEdit", QStringLiteral("٣"));
            Type(setup, "ClientTokenEdit", QStringLiteral("someone-elses-token"));
            Press(setup, "TestButton");
            // The expected answer is built with TokenTestText for the Refused outcome; qWaitFor
            // keeps processing events for up to 15 seconds while the check crosses the network.
            step("refused", QTest::qWaitFor(
                                [&] {
                                    return Answer(setup) == QString::fromStdString(TokenTestText(
                                                                {TokenTestResult::Outcome::Refused, {}, {}}));
                                },
                                15000));
            // Bodies of every chkAuth request the fake received, in order, so back() is the latest
            // one.
            const auto checks = [&] {
                std::vector<std::string> bodies;
                for (const auto &r : service->requests())
                    if (r.kind == "chkAuth")
                        bodies.push_back(r.body);
                return bodies;
            };
            // tulmoId=12&pcId=3 in the body shows the typed digits were turned to ASCII before
            // sending.
            step("sent in ASCII digits",
                 !checks().empty() && checks().back().find("tulmoId=12&pcId=3") != std::string::npos);

            // The shop's own token: accepted.
            Type(setup, "ClientTokenEdit", QStringLiteral("test-client-token"));
            Press(setup, "TestButton");
            step("accepted", QTest::qWaitFor(
                                 [&] {
                                     return Answer(setup) ==
                                            QString::fromStdString(
                                                TokenTestText({TokenTestResult::Outcome::Accepted, {}, {}}));
                                 },
                                 15000));

            // The cloud out of reach: a Persian reason, and the window still there.
            service->stop();
            // With the fake stopped the check cannot connect; only the start of the answer is
            // compared, since the rest depends on the network library's message.
            Press(setup, "TestButton");
            step("unreachable", QTest::qWaitFor(
                                    [&] {
                                        return Answer(setup).startsWith(QStringLiteral(
                                            "سرور Tulmo در دسترس نیست: اتصال به سرور برقرار نشد"));
                                    },
                                    15000));
            // Three tests pressed and the file is unchanged byte for byte, so only save writes it.
            step("file untouched by tests", test::ReadText(configPath()) == before);
            // Restarted on the saved port before save, because save starts the service against the
            // ApiUrl in the file.
            service->start(port);

            // Save should close the window and start the service, so the following steps wait for
            // the window to go and for Button1 to offer to stop.
            Press(setup, "SaveButton");
            step("window closes", QTest::qWaitFor([] { return SetupWindow() == nullptr; }, 5000));
            step("service on", QTest::qWaitFor(
                                   [&] {
                                       return Child<QPushButton>(main, "Button1")->text() ==
                                              QStringLiteral("توقف سرویس");
                                   },
                                   15000));
            // Poll requests counted by the fake show that the running service talks to it with the
            // saved values.
            step("polls",
                 QTest::qWaitFor(
                     [&] { return service->state().kindCounts[fake::KindName(fake::RequestKind::Poll)] > 0; },
                     15000));
            // The status bar panels show the saved id 12 and client number 3.
            step("status bar",
                 Child<QLabel>(main, "StatusBar1Panel1")->text() == QStringLiteral("Tulmo آیدی 12") &&
                     Child<QLabel>(main, "StatusBar1Panel2")->text() == QStringLiteral("شماره کلاینت 3"));
            finish();
        });

        const std::string runtime = dir + "/runtime";
        std::filesystem::create_directory(runtime);
        // The lock file and the leftover invoices the start-up clears are the test's own.
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        const auto restore = [](const char *name, bool had, const QByteArray &value) {
            if (had)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        qputenv("TMPDIR", QByteArray::fromStdString(dir));
        StartupOptions options;
        // The process id in the instance name keeps two test runs at once from sharing one
        // instance name.
        options.instanceName =
            "TulmoPrinterServiceFirstRunTest-" + std::to_string(QCoreApplication::applicationPid());
        options.appDirectory = dir;
        // Must run before RunAgent, which opens the store at this path.
        options.databasePath = provisionStore();
        options.toolDirectory = dir;
        options.printers = &printers;
        // Runs the whole program with its event loop and returns only after finish has asked it to
        // quit.
        const int code = RunAgent(options);
        // Restored straight after RunAgent, before any QVERIFY below can return early and skip it.
        restore("XDG_RUNTIME_DIR", hadRuntime, oldRuntime);
        restore("TMPDIR", hadTemp, oldTemp);

        QVERIFY(scriptDone);
        QVERIFY2(steps.isEmpty(), qPrintable(steps.join(QStringLiteral(", "))));
        QCOMPARE(code, 0);
        QCOMPARE(boxes.informed, QStringList());
        QCOMPARE(boxes.errors, QStringList());
        // The file's own key order and lines, the three values in ASCII digits (line ends and
        // blank lines are the platform INI writer's own).
        QStringList lines = QString::fromStdString(test::ReadText(configPath())).split(QLatin1Char('\n'));
        for (QString &line : lines)
            line.remove(QLatin1Char('\r'));
        lines.removeAll(QString());
        // The original keys stay in their order with the new values in place; ReportId 9, showLog
        // and the Service lines are untouched.
        QCOMPARE(lines,
                 QStringList(
                     {QStringLiteral("[Client]"), QStringLiteral("TulmoId=12"), QStringLiteral("PcNumber=3"),
                      QStringLiteral("ReportId=9"), QStringLiteral("ClientToken=test-client-token"),
                      QStringLiteral("showLog=1"), QStringLiteral("[Service]"),
                      QStringLiteral("ApiUrl=") + QString::fromStdString(service->apiUrl()),
                      QStringLiteral("PrintPageUrl=") + QString::fromStdString(service->printPageUrl())}));

        // A later start reads what was saved and goes straight to work.
        test::TempStore store;
        auto queue = std::make_shared<QtHandBackQueue>();
        HandBackReceiver receiver(queue);
        // A main form built directly on the same folder, with a quit callback that does nothing.
        TMainForm later(TMainForm::Deps{store.store, queue, printers, dir, dir, false, [] {}});
        // storeOpened reads config.ini; serviceTag 1, where the refused-token test sees 0, shows
        // the service was started with no setup window.
        later.storeOpened();
        QCOMPARE(later.serviceTag(), 1);
        QVERIFY(SetupWindow() == nullptr);
        QCOMPARE(later.findChild<QLabel *>(QStringLiteral("StatusBar1Panel1"))->text(),
                 QStringLiteral("Tulmo آیدی 12"));
    }

    // A token the cloud refuses: its message as before, then the window instead of the end;
    // cancel ends the program as the refusal did.
    void refusedTokenShowsTheMessageThenTheSetupAndCancelEnds()
    {
        // A token the fake service refuses, so the refusal message and then setup are expected.
        writeConfig("TulmoId=12\nPcNumber=3\nReportId=9\nClientToken=revoked-token\n");
        test::TempStore store;
        auto queue = std::make_shared<QtHandBackQueue>();
        HandBackReceiver receiver(queue);
        // Counts calls to the quit callback given in Deps, which is how the form asks to end the
        // program.
        int quits = 0;
        TMainForm window(TMainForm::Deps{store.store, queue, printers, dir, dir, false, [&] { ++quits; }});
        window.storeOpened();
        window.show();
        // The refusal message is already recorded when show returns, while the setup window comes
        // later, hence the timed wait after.
        QCOMPARE(boxes.informed, QStringList{kRefused});
        QTRY_VERIFY_WITH_TIMEOUT(SetupWindow() != nullptr, 5000);
        QWidget *setup = SetupWindow();
        // No quit and the service off: setup takes the place of the ending the refusal would
        // cause.
        QCOMPARE(quits, 0);
        QCOMPARE(window.serviceTag(), 0);
        QCOMPARE(Child<QLabel>(setup, "CauseLabel")->text(), kRefusedCause);
        // The fields start with the file's values, the refused token included.
        QCOMPARE(Child<QLineEdit>(setup, "TulmoIdEdit")->text(), QStringLiteral("12"));
        QCOMPARE(Child<QLineEdit>(setup, "PcNumberEdit")->text(), QStringLiteral("3"));
        QCOMPARE(Child<QLineEdit>(setup, "ClientTokenEdit")->text(), QStringLiteral("revoked-token"));
        QVERIFY(setup->isModal());

        // Cancel calls the quit callback exactly once, the window goes and the service stays off.
        Press(setup, "CancelButton");
        QCOMPARE(quits, 1);
        QTRY_VERIFY(SetupWindow() == nullptr);
        QCOMPARE(window.serviceTag(), 0);
    }

    // What the cloud could never take is said at once, next to its field, and nothing is written.
    void entriesThatCantBeTakenAreShownAndNothingIsWritten()
    {
        // The placeholder token opens setup with no information box, as the next checks require.
        writeConfig("TulmoId=30380\nPcNumber=1\nReportId=9\nClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX\n");
        const std::string before = test::ReadText(configPath());
        test::TempStore store;
        auto queue = std::make_shared<QtHandBackQueue>();
        HandBackReceiver receiver(queue);
        TMainForm window(TMainForm::Deps{store.store, queue, printers, dir, dir, false, [] {}});
        window.storeOpened();
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(SetupWindow() != nullptr, 5000);
        QWidget *setup = SetupWindow();
        QVERIFY(boxes.informed.isEmpty());

        // The typed values, the field CheckSetupEntry should reject, and the edit expected to have
        // focus afterwards.
        struct Case {
            const char *tulmoId, *pcNumber, *token;
            SetupField field;
            const char *focused;
        };
        // One bad field in each case with the others valid; the last one is the installer's
        // placeholder token typed back in, which is refused before any request.
        const Case cases[] = {
            {"abc", "1", "t", SetupField::TulmoId, "TulmoIdEdit"},
            {"12", "0", "t", SetupField::PcNumber, "PcNumberEdit"},
            {"12", "1", "", SetupField::ClientToken, "ClientTokenEdit"},
            {"12", "1", "FBP_WMQW_Ocroce_GDRPV_JYGX", SetupField::ClientToken, "ClientTokenEdit"},
        };
        for (const Case &c : cases) {
            Type(setup, "TulmoIdEdit", QString::fromUtf8(c.tulmoId));
            Type(setup, "PcNumberEdit", QString::fromUtf8(c.pcNumber));
            Type(setup, "ClientTokenEdit", QString::fromUtf8(c.token));
            // Test and save must each refuse the same entry in the same way: the same problem
            // text, with focus on the field at fault.
            for (const char *button : {"TestButton", "SaveButton"}) {
                Press(setup, button);
                // The expected text comes from CheckSetupEntry itself, so this checks what the
                // window shows, not the wording.
                const SetupCheck check = CheckSetupEntry({c.tulmoId, c.pcNumber, c.token});
                QCOMPARE(Answer(setup), QString::fromStdString(check.problem));
                QCOMPARE(setup->focusWidget(), Child<QWidget>(setup, c.focused));
            }
        }
        // After all eight presses the window is still open, nothing was sent to the service and
        // the file is unchanged.
        QVERIFY(SetupWindow() != nullptr);
        QVERIFY(service->requests().empty());
        QCOMPARE(test::ReadText(configPath()), before);
    }
};

QTEST_MAIN(FirstRunTest)
#include "first_run_qtest.moc"
