// Renders the printer settings window into a PNG: with sample routes and printers for the
// documentation, or with a database's routes and the platform's own printers (for the demo,
// the CUPS queues); its printer list opened below the window in both, and Qt's own texts in
// Persian where Qt's translation is installed.
// Usage: settings_window_screenshot <output.png> [<TulmoSrv.db>]
#include "jobs/store/data_module.h"
#include "settings/print_sett.h"
#include "settings/qt_persian.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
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
    (void)tulmo::LoadQtPersian();
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: settings_window_screenshot <output.png> [<TulmoSrv.db>]\n");
        return 2;
    }
    const bool sample = argc == 2;
    QTemporaryDir dir;
    const QString path =
        sample ? dir.filePath(QStringLiteral("TulmoSrv.db")) : QString::fromLocal8Bit(argv[2]);
    if (sample && (!dir.isValid() || !provision(path))) {
        std::fprintf(stderr, "cannot provision a sample database\n");
        return 1;
    }
    tulmo::TDataModule1 store;
    store.DataModuleCreate(path.toStdString());
    SamplePrinters samplePrinters;
    tulmo::QtPrinterSource platformPrinters;
    tulmo::TPrintSettFrm window(store, sample ? static_cast<tulmo::PrinterSource &>(samplePrinters)
                                              : static_cast<tulmo::PrinterSource &>(platformPrinters));
    window.show();
    const QString output = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    if (combo)
        QTimer::singleShot(300, combo, [combo] { combo->showPopup(); });
    QTimer::singleShot(700, &window, [&] {
        QPixmap shot = window.grab();
        QWidget *popup = combo ? combo->view()->window() : nullptr;
        if (popup && popup != &window && popup->isVisible()) {
            // The list as it drops down, drawn over the window where it shows, since a grab of
            // the window leaves popups out.
            const QPixmap listShot = popup->grab();
            const QPoint at = window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
            // The popup may open above the window's top edge: the picture grows upwards then.
            const int top = std::min(0, at.y());
            QPixmap canvas(shot.width(), std::max(shot.height(), at.y() + listShot.height()) - top);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            painter.drawPixmap(0, -top, shot);
            painter.drawPixmap(at.x(), at.y() - top, listShot);
            painter.end();
            shot = canvas;
        }
        saved = shot.save(output);
        app.quit();
    });
    app.exec();
    return saved ? 0 : 1;
}
