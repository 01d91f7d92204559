// Renders the printer settings window with sample routes into a PNG for the documentation.
// Usage: settings_window_screenshot <output.png>
#include "jobs/store/data_module.h"
#include "settings/print_sett.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {

class SamplePrinters final : public tulmo::PrinterSource {
public:
    tulmo::PrinterList read() override
    {
        return {{QStringLiteral("EPSON TM-T20II Receipt"), QStringLiteral("Kitchen-Printer"),
                 QStringLiteral("Microsoft Print to PDF")},
                0};
    }
};

bool provision(const QString &path)
{
    QFile schema(QStringLiteral(TULMO_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    QByteArray sql = schema.readAll();
    sql += "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values"
           "('EPSON TM-T20II Receipt',1,'','صندوق'),"
           "('Kitchen-Printer',2,'','آشپزخانه'),"
           "('EPSON TM-T20II Receipt',1,'','فاکتور مشتری');";
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_window_screenshot <output.png>\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TulmoSrv.db"));
    if (!dir.isValid() || !provision(path)) {
        std::fprintf(stderr, "cannot provision a sample database\n");
        return 1;
    }
    tulmo::TDataModule1 store;
    store.DataModuleCreate(path.toStdString());
    SamplePrinters printers;
    tulmo::TPrintSettFrm window(store, printers);
    window.show();
    const QString output = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    QTimer::singleShot(500, &window, [&] {
        saved = window.grab().save(output);
        app.quit();
    });
    app.exec();
    return saved ? 0 : 1;
}
