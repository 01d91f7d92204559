// Renders the first-run setup window into a PNG for the documentation: the placeholder token
// found in config.ini, the shop's values typed (the id in Persian digits), test pressed and
// answered by the stand-in service on loopback.
// Usage: first_run_screenshot <output.png>
#include "app/first_run_window.h"
#include "app/handback_queue_qt.h"
#include "settings/persian_font.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace tulmo;

// Exits with 2 for wrong arguments, with 1 if no accepted answer comes within about ten seconds or
// the PNG cannot be saved, and with 0 after the grab is saved.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_run_screenshot <output.png>\n");
        return 2;
    }
    UsePersianCapableAppFont();
    fake::FakeService service;
    service.start();
    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);

    // Built-in client values with only the API address moved to the local fake service, so
    // pressing test reaches it.
    ClientValues base = BuiltInClientValues();
    base.apiBaseUrl = service.apiUrl();
    // The config path is a fixed Windows-style string that the window only displays.
    FirstRunWindow window(
        FirstRunWindow::Deps{queue,
                             base,
                             "C:\\Users\\Cashier\\AppData\\Local\\Programs\\TulmoPrinterService\\config.ini",
                             SetupCause::DefaultToken,
                             {"", "1", ""}});
    // Set directly with setText; PcNumber keeps the 1 from the initial entry.
    window.findChild<QLineEdit *>(QStringLiteral("TulmoIdEdit"))->setText(QStringLiteral("۱۲"));
    window.findChild<QLineEdit *>(QStringLiteral("ClientTokenEdit"))
        ->setText(QStringLiteral("test-client-token"));
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("TestButton"))->click();

    auto *answer = window.findChild<QLabel *>(QStringLiteral("AnswerLabel"));
    const QString accepted =
        QString::fromStdString(TokenTestText({TokenTestResult::Outcome::Accepted, {}, {}}));
    bool saved = false;
    QTimer poll;
    int waited = 0;
    // Checks the answer every 100 ms instead of blocking, so the event loop keeps running for the
    // network reply; waited counts milliseconds up to 10000.
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        waited += 100;
        if (answer->text() != accepted && waited < 10000)
            return;
        poll.stop();
        // grab renders the window as it is now, with the accepted answer shown.
        if (answer->text() == accepted)
            saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
        else
            std::fprintf(stderr, "no answer from the service: %s\n", answer->text().toUtf8().constData());
        app.quit();
    });
    poll.start(100);
    app.exec();
    return saved ? 0 : 1;
}
