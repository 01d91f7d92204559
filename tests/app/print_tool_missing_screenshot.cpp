// Renders the main window without the print tool into a PNG for the documentation, with the log
// off as shipped: the red line naming SumatraPDF.exe and the program's folder with its button,
// and the ticket that waits for it. Runs the real window against the stand-in service on loopback,
// printing with the print tool alone, as on Windows (scripts/status-screenshots-wine runs the
// Windows build under Wine).
// Usage: print_tool_missing_screenshot <output.png> [<font file>...]
// The font files are added for the window first (a Wine prefix has no fonts of its own).
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "jobs/print_tool_backend.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/printer_source.h"
#include "settings/qt_persian.h"
#include "tests/app/screenshot_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tulmo;

namespace {

using screenshots::QuietBoxes;
using screenshots::WaitUntil;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: print_tool_missing_screenshot <output.png> [<font file>...]\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        if (QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i])) < 0)
            std::fprintf(stderr, "font not added: %s\n", argv[i]);
    (void)LoadQtPersian();
    UsePersianCapableAppFont();
    QuietBoxes boxes;
    MessageBoxes::setCurrent(&boxes);

    fake::ServiceOptions options;
    options.normalInterval = 1000;
    options.errorInterval = 1000;
    fake::FakeService service(options);
    service.start();
    service.addJob({.id = 601, .finId = 3, .factorId = 901});

    test::TempStore db;
    const std::string dir = test::MakeUniqueTempFolder(); // config.ini and the support log
    std::ofstream(dir + "/config.ini")
        << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\n"
           "ClientToken=test-client-token\nshowLog=0\n[Service]\nApiUrl="
        << service.apiUrl() << "\nPrintPageUrl=" << service.printPageUrl() << "\n";
    // Where a shop's installer puts the program; the tool is not there.
    const std::string programFolder = "C:\\Users\\Cashier\\AppData\\Local\\Programs\\TulmoPrinterService";

    auto queue = std::make_shared<QtHandBackQueue>();
    HandBackReceiver receiver(queue);
    QtPrinterSource printers;
    bool ok = false;
    {
        TMainForm window(TMainForm::Deps{db.store, queue, printers, dir, programFolder, false, [] {},
                                         dir + "/TulmoSupport.log", false,
                                         [](LogSink &log, const std::string &folder) {
                                             return std::make_unique<PrintToolBackend>(log, folder);
                                         }});
        window.storeOpened();
        window.show();
        const auto label = [&](const char *name) { return window.findChild<QLabel *>(QLatin1String(name)); };
        const bool ready = WaitUntil(
            [&] {
                QLabel *printer = label("StatusPrinter0");
                return label("StatusPrintTool")->isVisible() && printer &&
                       printer->property("health").toInt() == 2 &&
                       label("StatusCounts")->text().contains(u'1');
            },
            30000);
        if (!ready)
            std::fprintf(stderr, "the window did not show the missing print tool in time\n");
        WaitUntil([] { return false; }, 500);
        ok = ready && window.grab().save(QString::fromLocal8Bit(argv[1]));
    }
    MessageBoxes::setCurrent(nullptr);
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
