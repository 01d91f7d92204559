// The settings window's printer list against a private CUPS scheduler: Qt's CUPS plugin lists
// its queues, and the window offers them with the scheduler's default chosen.
#include "jobs/store/data_module.h"
#include "settings/print_sett.h"
#include "settings/printer_source.h"
#include "tests/cups/private_cups.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace tulmo;

class PrinterListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sourceListsTheQueuesAndTheDefault();
    void windowOffersTheQueuesWithTheDefaultChosen();
};

void PrinterListTest::sourceListsTheQueuesAndTheDefault()
{
    QtPrinterSource source;
    const PrinterList list = source.read();
    QStringList names(list.names.begin(), list.names.end());
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Counter"), QStringLiteral("Kitchen")}));
    // Checks the bounds before indexing, so a missing default (−1) fails here rather than reading
    // out of range.
    QVERIFY(list.defaultIndex >= 0 && list.defaultIndex < static_cast<int>(list.names.size()));
    QCOMPARE(list.names[static_cast<size_t>(list.defaultIndex)], QStringLiteral("Counter"));
}

void PrinterListTest::windowOffersTheQueuesWithTheDefaultChosen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("TulmoSrv.db"));
    // The schema file is applied to a fresh database first, so the store can open it with its
    // tables already there.
    QFile schemaFile(QStringLiteral(TULMO_SCHEMA_SQL));
    QVERIFY(schemaFile.open(QIODevice::ReadOnly));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, schemaFile.readAll().constData(), nullptr, nullptr, nullptr);
    // Closes the handle before comparing rc, so it is released even when the schema fails to run.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);

    TDataModule1 store;
    store.DataModuleCreate(path.toStdString());
    QtPrinterSource source;
    TPrintSettFrm window(store, source);
    window.show();
    // Finds the combo box by its object name; QVERIFY stops the test if it is absent, before it is
    // dereferenced.
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QVERIFY(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    offered.sort();
    QCOMPARE(offered, (QStringList{QStringLiteral("Counter"), QStringLiteral("Kitchen")}));
    // The default that the window selected must be the scheduler's default, Counter.
    QCOMPARE(combo->currentText(), QStringLiteral("Counter"));
}

// The scheduler comes first: Qt's CUPS plugin reads CUPS_SERVER when it first asks CUPS.
int main(int argc, char **argv)
{
    // Declared before the application, so the scheduler outlives the QApplication and the tests
    // and is torn down last.
    std::unique_ptr<test::PrivateCups> cups;
    try {
        // A scheduler that fails to start throws; that is reported and exits with status 1 before
        // any Qt object exists.
        cups = std::make_unique<test::PrivateCups>(std::vector<std::string>{"Kitchen", "Counter"}, "Counter");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "FAIL: %s\n", e.what());
        return 1;
    }
    ::setenv("CUPS_SERVER", cups->server().c_str(), 1);
    QApplication app(argc, argv);
    PrinterListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "printer_list_qtest.moc"
