// Renders the main window's status into PNGs for the documentation, with the log off as shipped:
// all well; a routed printer out of paper (its CUPS queue disabled with that reason) while a
// ticket waits; the cloud unreachable; the job store's disk full after a ticket printed; the
// service off after the printer settings window; the cloud unreachable at start-up, while the
// agent tries again on its own; and the tray icon's menu.
// Runs the real window against the stand-in service on loopback and the CUPS scheduler named
// by CUPS_SERVER (scripts/status-screenshots starts a private one with the queues Kitchen and
// Counter, and a virtual display).
// Usage: status_screenshots <output folder>
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/printer_source.h"
#include "settings/qt_persian.h"
#include "tests/app/screenshot_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tulmo;

namespace {

using screenshots::QuietBoxes;
using screenshots::WaitUntil;

void Settle(int ms)
{
    WaitUntil([] { return false; }, ms);
}

int Cups(const QStringList &arguments)
{
    QStringList rest = arguments;
    const QString program = rest.takeFirst();
    return QProcess::execute(program, rest);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: status_screenshots <output folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    (void)LoadQtPersian();
    UsePersianCapableAppFont();
    QuietBoxes boxes;
    MessageBoxes::setCurrent(&boxes);

    fake::ServiceOptions options;
    options.normalInterval = 1000;
    options.errorInterval = 1000;
    fake::FakeService service(options);
    const int port = service.start();
    service.addJob({.id = 501, .finId = 3, .factorId = 801});
    service.addJob({.id = 502, .finId = 3, .factorId = 802});

    test::TempStore db;
    db.exec(
        "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Kitchen',1,'','آشپزخانه')");
    db.exec(
        "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Counter',1,'','صندوق')");
    const std::string dir = test::MakeUniqueTempFolder(); // config.ini; no print tool, so CUPS prints
    std::ofstream(dir + "/config.ini")
        << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\n"
           "ClientToken=test-client-token\nshowLog=0\n[Service]\nApiUrl="
        << service.apiUrl() << "\nPrintPageUrl=" << service.printPageUrl() << "\n";

    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);
    QtPrinterSource printers;
    int failures = 0;
    {
        TMainForm window(
            TMainForm::Deps{db.store, queue, printers, dir, dir, false, [] {}, dir + "/TulmoSupport.log"});
        window.storeOpened();
        window.show();
        const auto label = [&](const char *name) { return window.findChild<QLabel *>(QLatin1String(name)); };
        const auto health = [&](const char *name) { return label(name)->property("health").toInt(); };
        const auto shot = [&](const char *name, bool ready) {
            if (!ready) {
                std::fprintf(stderr, "%s: the window did not reach the state in time\n", name);
                ++failures;
            }
            Settle(500);
            if (!window.grab().save(QString::fromStdString(out + "/" + name)))
                ++failures;
        };

        // All well: both jobs printed and confirmed.
        shot("status-all-well.png", WaitUntil(
                                        [&] {
                                            return service.state().confirmedIds.size() >= 2 &&
                                                   health("StatusService") == 0 &&
                                                   health("StatusPrinter0") == 0;
                                        },
                                        60000));

        // The tray's menu, drawn as it opens (a desktop without a tray still has the menu).
        if (QMenu *menu = window.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"))->contextMenu()) {
            menu->adjustSize();
            if (!menu->grab().save(QString::fromStdString(out + "/tray-menu.png")))
                ++failures;
        } else {
            ++failures;
        }

        // Out of paper: the kitchen queue stops with that reason while a ticket waits for it.
        Cups({QStringLiteral("cupsdisable"), QStringLiteral("-r"), QStringLiteral("Out of paper"),
              QStringLiteral("Kitchen")});
        service.addJob({.id = 503, .finId = 3, .factorId = 803});
        shot(
            "status-out-of-paper.png",
            WaitUntil(
                [&] { return health("StatusPrinter0") == 2 && label("StatusCounts")->text().contains(u'1'); },
                30000));
        Cups({QStringLiteral("cupsenable"), QStringLiteral("Kitchen")});
        WaitUntil([&] { return service.state().confirmedIds.size() >= 3; }, 60000);

        // The cloud unreachable.
        service.stop();
        shot("status-cloud-unreachable.png", WaitUntil([&] { return health("StatusService") == 2; }, 30000));
        service.start(port);
        WaitUntil([&] { return health("StatusService") == 0; }, 30000);

        // The store's disk full: a ticket prints on both printers, their records wait in memory.
        db.fillDisk();
        service.addJob({.id = 504, .finId = 3, .factorId = 804});
        shot("status-store-full.png",
             WaitUntil([&] { return window.status().snapshot().store.keptPrints == 2; }, 30000));
        db.freeDisk();
        WaitUntil([&] { return service.state().confirmedIds.size() >= 4; }, 60000);

        // The service off after the printer settings window.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        closer.start(1000);
        window.Button2Click();
        closer.stop();
        shot("status-service-off.png", WaitUntil([&] { return window.serviceTag() == 0; }, 5000));
    }
    {
        // The cloud unreachable at start-up: the agent counts down to its next try.
        service.stop();
        TMainForm window(
            TMainForm::Deps{db.store, queue, printers, dir, dir, false, [] {}, dir + "/TulmoSupport.log"});
        window.storeOpened();
        window.show();
        Settle(1500);
        if (!window.status().snapshot().cloud.retrying) {
            std::fprintf(stderr, "status-start-up-retrying.png: the window is not retrying\n");
            ++failures;
        }
        if (!window.grab().save(QString::fromStdString(out + "/status-start-up-retrying.png")))
            ++failures;
    }
    MessageBoxes::setCurrent(nullptr);
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
