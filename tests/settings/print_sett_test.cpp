// The printer settings window against a real store: a database provisioned from the shipped
// schema in a temporary folder, a fixed printer list and message boxes answered by the test.
#include "jobs/store/data_module.h"
#include "settings/error_box.h"
#include "settings/message_boxes.h"
#include "settings/print_sett.h"
#include "settings/virtual_printer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <deque>
#include <memory>

using namespace tulmo;

namespace {

// The window's texts are compared exactly against these constants, so even the doubled blank in
// kEnterPrintName is part of what is expected.
const QString kChoosePrinter = QStringLiteral("لطفا چاپگر را انتخاب نمایید");
const QString kEnterPrintName = QStringLiteral("لطفا نام چاپ را وارد  نمایید");
const QString kPrinterRefused = QStringLiteral("چاپگر انتخابی قابل اضافه شدن به لیست نمی باشد");
const QString kDeleteQuestion = QStringLiteral("مایل به حذف می باشید؟");
const QString kAddCaption = QStringLiteral("(Enter) اضافه به لیست");
const QString kDeleteCaption = QStringLiteral("(Enter) حذف از لیست");
const QString kAddAgainQuestion = QStringLiteral("این چاپگر در لیست هست؛ یک ردیف دیگر هم برای آن اضافه شود؟");

// Records every box and answers questions from a queue the test fills.
class RecordedBoxes final : public MessageBoxes {
public:
    // kind names the method that showed the box: "inform", "ask" or "error".
    struct Shown {
        QString kind;
        QString text;
    };
    void inform(QWidget *, const QString &text) override
    {
        shown.push_back({QStringLiteral("inform"), text});
    }
    // Answers are taken from the front of the queue. An empty queue answers false, so any question
    // the test did not prepare for is declined.
    bool askYesNo(QWidget *, const QString &text) override
    {
        shown.push_back({QStringLiteral("ask"), text});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showError(QWidget *, const QString &text) override
    {
        shown.push_back({QStringLiteral("error"), text});
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
};

// read() returns the list set by the test and counts its calls. The number after the names picks
// the default printer, and -1 means there is none.
class FixedPrinters final : public PrinterSource {
public:
    PrinterList read() override
    {
        ++reads;
        return list;
    }
    PrinterList list;
    int reads = 0;
};

// Test tickets held until the test ends them.
class RecordedTickets final : public TestTicketPrinter {
public:
    // Only the latest done callback is kept, so a ticket stays in progress until the test calls
    // finish().
    void printTestTicket(const QString &printer, int copies, Done done) override
    {
        printed.push_back({printer, copies});
        m_done = std::move(done);
    }
    // The callback is moved out and cleared before it runs. A second finish() then does nothing,
    // and a callback that starts a new ticket keeps its new callback.
    void finish(bool ok, const QString &why = {})
    {
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(ok, why);
    }
    QList<QPair<QString, int>> printed;

private:
    Done m_done;
};

// Route is one row of the Printers table. routes() maps a NULL PrintFile to "<null>", so NULL and
// an empty string stay distinct.
struct Route {
    qint64 id;
    QString printerName;
    qint64 printCount;
    QString printFile;
    QString printName;
    bool operator==(const Route &) const = default;
};

class PrintSettTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void windowHasItsComponents();
    void showingListsRowsNewestFirstAndSelectsTheDefault();
    void printersAreReadAfreshAtEveryShowing();
    void withoutAChosenPrinterNothingIsAdded_data();
    void withoutAChosenPrinterNothingIsAdded();
    void blankLabelIsRefused();
    void virtualPrinterIsRefused_data();
    void virtualPrinterIsRefused();
    void enterAddsARowWithTheLabelTrimmed();
    void testPrintGoesToTheShownPrinterOrTheSelectedRow();
    void dropDownNamesAreRightAligned();
    void copiesAreKeptWithinOneToFive_data();
    void copiesAreKeptWithinOneToFive();
    void clickingARowAsksBeforeDeleting();
    void arrowKeysInTheGridSwitchToDelete();
    void clickOnAnEmptyGridKeepsAddMode();
    void databaseErrorsAreShownAndTheWindowStaysOpen();
    void escAndTheCloseButtonCloseTheWindow();
    void isVirtualPrinter_data();
    void isVirtualPrinter();
    void errorBoxText_data();
    void errorBoxText();

private:
    void provision(const QString &path);
    void seed(const QString &printer, int count, const QString &label);
    void showWindow();
    QList<Route> routes();
    // A missing object name aborts the run with qFatal, instead of leaving a null pointer for the
    // test to dereference.
    template <typename T> T *child(const char *name)
    {
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataModule1> m_store;
    std::unique_ptr<TPrintSettFrm> m_window;
    FixedPrinters m_printers;
    RecordedBoxes m_boxes;
};

} // namespace

void PrintSettTest::provision(const QString &path)
{
    // TULMO_SCHEMA_SQL names the schema file, which is applied to the new database in one
    // sqlite3_exec call.
    QFile schemaFile(QStringLiteral(TULMO_SCHEMA_SQL));
    QVERIFY(schemaFile.open(QIODevice::ReadOnly));
    const QByteArray schema = schemaFile.readAll();
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr);
    // The handle is closed before the result is checked, because a failing QCOMPARE returns at
    // once and would otherwise leave the database open.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

void PrintSettTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString path = m_dir->filePath(QStringLiteral("TulmoSrv.db"));
    provision(path);
    m_store = std::make_unique<TDataModule1>();
    m_store->DataModuleCreate(path.toStdString());
    // Kitchen, Bar and a virtual PDF printer, with index 1 as the default, so Bar is chosen unless
    // a test changes the list.
    m_printers.list = {
        {QStringLiteral("Kitchen"), QStringLiteral("Bar"), QStringLiteral("Microsoft Print to PDF")}, 1};
    m_printers.reads = 0;
    // Assigning a fresh object clears both the recorded boxes and any answers left over from the
    // previous test.
    m_boxes = RecordedBoxes();
    // The window is built only after the recorder is installed, so every box it shows is recorded.
    MessageBoxes::setCurrent(&m_boxes);
    m_window = std::make_unique<TPrintSettFrm>(*m_store, m_printers);
}

void PrintSettTest::cleanup()
{
    // The window goes first, since it refers to the store, the printer source and the message
    // boxes. The store closes before its folder is removed.
    m_window.reset();
    MessageBoxes::setCurrent(nullptr);
    m_store.reset();
    m_dir.reset();
}

void PrintSettTest::seed(const QString &printer, int count, const QString &label)
{
    Statement insert(m_store->UniConnection1);
    // Rows go straight into the table with an empty PrintFile. IDs follow the order of seeding,
    // starting at 1, as the expected routes show.
    insert.setSql("insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values(:n,:c,'',:l)");
    insert.bindText("n", printer.toStdString());
    insert.bindInt32("c", count);
    insert.bindText("l", label.toStdString());
    insert.execute();
}

void PrintSettTest::showWindow()
{
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // Waiting for activation lets the showing finish its loading, and sends later key clicks to
    // this window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

QList<Route> PrintSettTest::routes()
{
    QList<Route> result;
    Statement query(m_store->UniConnection1);
    // Rows are read in ID order, which is insertion order, whereas the grid lists the newest
    // first.
    query.setSql("select * from Printers order by ID");
    for (query.open(); !query.eof(); query.next()) {
        result.push_back({query.fieldInt64("ID"), QString::fromStdString(query.fieldText("PrinterName")),
                          query.fieldInt64("PrintCount"),
                          query.fieldIsNull("PrintFile")
                              ? QStringLiteral("<null>")
                              : QString::fromStdString(query.fieldText("PrintFile")),
                          QString::fromStdString(query.fieldText("PrintName"))});
    }
    return result;
}

static QStringList gridRow(QTableWidget *grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid->columnCount(); ++column)
        cells << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return cells;
}

void PrintSettTest::windowHasItsComponents()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("PrintSettFrm"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("تنظیمات چاپ"));
    QCOMPARE(m_window->size(), QSize(782, 406));
    // Equal minimum and maximum sizes fix the window at 782 by 406.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize()); // not resizable

    struct Placed {
        const char *name;
        QRect geometry;
    };
    const Placed placed[] = {
        {"Panel2", QRect(0, 0, 782, 97)},         {"ComboBox1", QRect(397, 14, 297, 30)},
        {"PrintName", QRect(495, 52, 199, 30)},   {"SpinEdit1", QRect(397, 52, 54, 30)},
        {"BitBtn1", QRect(255, 15, 131, 70)},     {"BitBtn2", QRect(16, 14, 97, 70)},
        {"DBGrid1", QRect(0, 97, 782, 406 - 97)},
    };
    for (const Placed &p : placed)
        QCOMPARE(child<QWidget>(p.name)->geometry(), p.geometry);
    for (const char *name : {"Label1", "Label2", "Label4"})
        QVERIFY(child<QLabel>(name));
    // Return only has to be among Action1's shortcuts, so other keys such as the keypad Enter may
    // also be bound.
    QVERIFY(child<QAction>("Action1")->shortcuts().contains(QKeySequence(Qt::Key_Return)));
    QCOMPARE(child<QAction>("Action2")->shortcut(), QKeySequence(Qt::Key_Escape));

    for (const char *name : {"ComboBox1", "PrintName", "DBGrid1"})
        QCOMPARE(child<QWidget>(name)->layoutDirection(), Qt::RightToLeft);
    QVERIFY(!child<QComboBox>("ComboBox1")->isEditable());
    auto *spin = child<QSpinBox>("SpinEdit1");
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 5);
    QCOMPARE(spin->value(), 1);
    // The spin box's inner line edit takes at most 4 characters.
    QCOMPARE(spin->findChild<QLineEdit *>()->maxLength(), 4);
    QCOMPARE(child<QLabel>("Label1")->font().pixelSize(), 15);
    QCOMPARE(child<QWidget>("PrintName")->font().pixelSize(), 16);
    QVERIFY(child<QWidget>("DBGrid1")->font().bold());

    // Tab order: printer, copies, label, the two buttons.
    QStringList order;
    QWidget *w = child<QWidget>("ComboBox1");
    // The walk follows the focus chain from the combo box and records five names. It skips widgets
    // without tab focus, widgets without a parent, and Qt's internal children named with a "qt_"
    // prefix, such as the spin box's line edit.
    for (int i = 0; i < 5; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || w->parentWidget() == nullptr ||
               w->objectName().startsWith(QLatin1String("qt_")));
    }
    QCOMPARE(order, QStringList({QStringLiteral("ComboBox1"), QStringLiteral("SpinEdit1"),
                                 QStringLiteral("PrintName"), QStringLiteral("BitBtn1"),
                                 QStringLiteral("BitBtn2")}));

    auto *grid = child<QTableWidget>("DBGrid1");
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("چاپگر"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("تعداد"));
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("نام چاپ"));
}

void PrintSettTest::showingListsRowsNewestFirstAndSelectsTheDefault()
{
    // The three seeded rows get IDs 1, 2 and 3; Counter is the newest.
    seed(QStringLiteral("Kitchen"), 1, QStringLiteral("آشپزخانه"));
    seed(QStringLiteral("Bar"), 2, QStringLiteral("بار"));
    seed(QStringLiteral("Counter"), 3, QStringLiteral("صندوق"));
    showWindow();

    auto *combo = child<QComboBox>("ComboBox1");
    QCOMPARE(combo->count(), 3);
    // The combo box starts on the source's default index 1, Bar, not on any printer from the grid.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("Bar"));

    auto *grid = child<QTableWidget>("DBGrid1");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(gridRow(grid, 0),
             QStringList({QStringLiteral("Counter"), QStringLiteral("3"), QStringLiteral("صندوق")}));
    QCOMPARE(gridRow(grid, 2),
             QStringList({QStringLiteral("Kitchen"), QStringLiteral("1"), QStringLiteral("آشپزخانه")}));
    QCOMPARE(grid->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    // Row 0 is current after showing, yet tag stays 0 and the button reads the add caption, so
    // this selection does not switch to delete mode.
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(grid->columnWidth(0), 320);
    QCOMPARE(grid->columnWidth(1), 110);
    QCOMPARE(m_window->tag(), 0);
    QCOMPARE(child<QPushButton>("BitBtn1")->text(), kAddCaption);
    QVERIFY(m_boxes.shown.empty());
}

void PrintSettTest::printersAreReadAfreshAtEveryShowing()
{
    showWindow();
    m_window->hide();
    // The new list makes index 2, "New one", the default.
    m_printers.list = {{QStringLiteral("Kitchen"), QStringLiteral("Bar"), QStringLiteral("New one")}, 2};
    showWindow();
    // Each showing calls read() once, so the list is never cached between showings.
    QCOMPARE(m_printers.reads, 2);
    auto *combo = child<QComboBox>("ComboBox1");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("New one"));
}

void PrintSettTest::withoutAChosenPrinterNothingIsAdded_data()
{
    QTest::addColumn<QStringList>("printers");
    QTest::newRow("no printers installed") << QStringList();
    QTest::newRow("printers but no default")
        << QStringList({QStringLiteral("Kitchen"), QStringLiteral("Bar")});
}

void PrintSettTest::withoutAChosenPrinterNothingIsAdded()
{
    QFETCH(QStringList, printers);
    // The QStringList becomes the names, and -1 means no default printer, so the combo box shows
    // no current item.
    m_printers.list = {{printers.begin(), printers.end()}, -1};
    showWindow();
    auto *combo = child<QComboBox>("ComboBox1");
    QCOMPARE(combo->currentIndex(), -1);
    child<QLineEdit>("PrintName")->setText(QStringLiteral("آشپزخانه"));

    // With no printer chosen, Return in the label field shows kChoosePrinter, moves focus to the
    // combo box and writes nothing.
    QTest::keyClick(child<QLineEdit>("PrintName"), Qt::Key_Return);

    QCOMPARE(m_boxes.shown.size(), size_t(1));
    QCOMPARE(m_boxes.shown[0].kind, QStringLiteral("inform"));
    QCOMPARE(m_boxes.shown[0].text, kChoosePrinter);
    QCOMPARE(QApplication::focusWidget(), combo);
    QVERIFY(routes().isEmpty());
    QCOMPARE(m_window->tag(), 0);
}

void PrintSettTest::blankLabelIsRefused()
{
    showWindow();
    auto *label = child<QLineEdit>("PrintName");
    // Blanks and a tab count as an empty label, so the text must be trimmed before it is checked.
    label->setText(QStringLiteral("  \t "));
    child<QComboBox>("ComboBox1")->setFocus();

    // Return sent to the window, while the combo box has focus, still triggers the add, and focus
    // then moves to the label.
    QTest::keyClick(m_window.get(), Qt::Key_Return);

    QCOMPARE(m_boxes.shown.size(), size_t(1));
    QCOMPARE(m_boxes.shown[0].kind, QStringLiteral("inform"));
    QCOMPARE(m_boxes.shown[0].text, kEnterPrintName);
    QVERIFY(m_boxes.shown[0].text.contains(QStringLiteral("وارد  نمایید"))); // two blanks
    QCOMPARE(QApplication::focusWidget(), label);
    QVERIFY(routes().isEmpty());
}

void PrintSettTest::virtualPrinterIsRefused_data()
{
    QTest::addColumn<QString>("printer");
    QTest::newRow("pdf") << QStringLiteral("Microsoft Print to PDF");
    QTest::newRow("xps") << QStringLiteral("Microsoft XPS Document Writer");
    QTest::newRow("fax") << QStringLiteral("Fax");
    QTest::newRow("onenote") << QStringLiteral("OneNote (Desktop)");
}

void PrintSettTest::virtualPrinterIsRefused()
{
    QFETCH(QString, printer);
    // Index 1 makes the virtual printer the chosen one.
    m_printers.list = {{QStringLiteral("Kitchen"), printer}, 1};
    showWindow();
    child<QLineEdit>("PrintName")->setText(QStringLiteral("آشپزخانه"));
    child<QLineEdit>("PrintName")->setFocus();

    // The button refuses the virtual printer just as Return would, and moves focus to the combo
    // box.
    child<QPushButton>("BitBtn1")->click();

    QCOMPARE(m_boxes.shown.size(), size_t(1));
    QCOMPARE(m_boxes.shown[0].text, kPrinterRefused);
    QCOMPARE(QApplication::focusWidget(), child<QComboBox>("ComboBox1"));
    QVERIFY(routes().isEmpty());
    QCOMPARE(child<QTableWidget>("DBGrid1")->rowCount(), 0);
}

void PrintSettTest::enterAddsARowWithTheLabelTrimmed()
{
    seed(QStringLiteral("Kitchen"), 1, QStringLiteral("old"));
    showWindow();
    auto *label = child<QLineEdit>("PrintName");
    label->setFocus();
    label->setText(QStringLiteral("  فاکتور بار \t"));
    child<QSpinBox>("SpinEdit1")->setValue(3);

    // Bar, the default printer, is added with 3 copies and the label trimmed. The new row gets ID
    // 2, sits at the top of the grid and becomes current.
    QTest::keyClick(label, Qt::Key_Return);

    QVERIFY(m_boxes.shown.empty());
    const QList<Route> expected{
        {1, QStringLiteral("Kitchen"), 1, QString(), QStringLiteral("old")},
        {2, QStringLiteral("Bar"), 3, QString(), QStringLiteral("فاکتور بار")},
    };
    QCOMPARE(routes(), expected);
    auto *grid = child<QTableWidget>("DBGrid1");
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(gridRow(grid, 0),
             QStringList({QStringLiteral("Bar"), QStringLiteral("3"), QStringLiteral("فاکتور بار")}));
    QCOMPARE(grid->currentRow(), 0);
    // The inputs keep their values and the mode stays add, so the same route can be repeated.
    QCOMPARE(label->text(), QStringLiteral("  فاکتور بار \t"));
    QCOMPARE(child<QComboBox>("ComboBox1")->currentText(), QStringLiteral("Bar"));
    QCOMPARE(m_window->tag(), 0);

    // The same printer again asks once: No adds nothing, Yes adds the second row.
    QTest::keyClick(label, Qt::Key_Enter); // the keypad's Enter
    // The keypad Enter also triggers the add. Bar is already listed, so kAddAgainQuestion is
    // asked, and the empty answer queue declines it.
    QCOMPARE(routes().size(), 2);
    QCOMPARE(m_boxes.shown.size(), 1u);
    QCOMPARE(m_boxes.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(m_boxes.shown[0].text, kAddAgainQuestion);
    // With Yes queued, Return adds a second Bar row, making three rows in all.
    m_boxes.answers.push_back(true);
    QTest::keyClick(label, Qt::Key_Return);
    QCOMPARE(m_boxes.shown.size(), 2u);
    QCOMPARE(routes().size(), 3);
    QCOMPARE(routes().last().printerName, QStringLiteral("Bar"));
}

// The test print goes where the window says: the drop-down's printer with the copies typed, or
// the row the user selected (its printer and copies); the result names the printer.
void PrintSettTest::testPrintGoesToTheShownPrinterOrTheSelectedRow()
{
    // The seeded Kitchen row has 2 copies, which the row-based print below must use instead of the
    // spin box's 3.
    seed(QStringLiteral("Kitchen"), 2, QStringLiteral("k"));
    RecordedTickets tickets;
    m_window->setTestTicketPrinter(&tickets);
    showWindow();
    auto *result = child<QLabel>("TestPrintResult");
    auto *combo = child<QComboBox>("ComboBox1");
    QCOMPARE(combo->currentText(), QStringLiteral("Bar")); // the default printer, not the row
    // Before printing, the label names the printer the ticket would go to.
    QCOMPARE(result->text(), QStringLiteral("آزمایش روی:\nBar"));
    child<QSpinBox>("SpinEdit1")->setValue(3);
    child<QPushButton>("TestPrintButton")->click();
    // The in-progress text stays until RecordedTickets::finish() calls the held callback.
    QCOMPARE(result->text(), QStringLiteral("در حال چاپ روی:\nBar"));
    tickets.finish(true);
    QCOMPARE(result->text(), QStringLiteral("چاپ آزمایشی انجام شد:\nBar"));

    // Another printer chosen in the drop-down is what the window names and prints on.
    combo->setCurrentIndex(0);
    QCOMPARE(result->text(), QStringLiteral("آزمایش روی:\nKitchen"));

    // A selected row wins over the drop-down, with its own copies.
    combo->setCurrentIndex(1);
    auto *grid = child<QTableWidget>("DBGrid1");
    // Clicking the only row selects Kitchen and switches to delete mode. The label then names
    // Kitchen, although the combo box has gone back to Bar.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 1)).center());
    QCOMPARE(m_window->tag(), 1);
    QCOMPARE(result->text(), QStringLiteral("آزمایش روی:\nKitchen"));
    child<QPushButton>("TestPrintButton")->click();
    tickets.finish(false);
    QCOMPARE(result->text(), QStringLiteral("چاپ آزمایشی انجام نشد:\nKitchen"));
    // A failure the agent can name says why under the printer, within the label (elided if the
    // font is wide), and whole in the tip.
    child<QPushButton>("TestPrintButton")->click();
    // A failure with a reason adds it as a third line, so the text has exactly two line breaks.
    // The tooltip carries the printer and the reason unshortened.
    tickets.finish(false, QStringLiteral("SumatraPDF.exe پیدا نشد"));
    QVERIFY2(result->text().startsWith(QStringLiteral("چاپ آزمایشی انجام نشد:\nKitchen\n")),
             qPrintable(result->text()));
    QCOMPARE(result->text().count(u'\n'), 2);
    QCOMPARE(result->toolTip(), QStringLiteral("Kitchen\nSumatraPDF.exe پیدا نشد"));
    // The space the text needs, measured with the label's own font and alignment, must fit inside
    // its contents rectangle.
    const QRect needed =
        result->fontMetrics().boundingRect(result->rect(), result->alignment(), result->text());
    QVERIFY2(result->contentsRect().contains(needed), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                                     .arg(needed.width())
                                                                     .arg(needed.height())
                                                                     .arg(result->width())
                                                                     .arg(result->height())));

    // The row let go (No to the delete question), and no printer in the drop-down: the default
    // printer.
    child<QPushButton>("BitBtn1")->click();
    // In delete mode the button asks first, and the empty answer queue means No. Nothing is
    // deleted and the mode returns to add.
    QCOMPARE(m_window->tag(), 0);
    // An empty list with no default, reloaded through a direct FormShow call, leaves the label
    // showing the default-printer wording.
    m_printers.list = {{}, -1};
    m_window->FormShow();
    QCOMPARE(result->text(), QStringLiteral("آزمایش روی:\nچاپگر پیش‌فرض"));
    // This ticket goes out with an empty printer name and the spin box's 3 copies.
    child<QPushButton>("TestPrintButton")->click();
    tickets.finish(true);

    // The four tickets: Bar with the 3 typed copies, Kitchen twice with its row's 2, then an empty
    // name with 3.
    const QList<QPair<QString, int>> expected{{QStringLiteral("Bar"), 3},
                                              {QStringLiteral("Kitchen"), 2},
                                              {QStringLiteral("Kitchen"), 2},
                                              {QString(), 3}};
    QCOMPARE(tickets.printed, expected);
}

// The names in the open drop-down stand at its right edge, as everything else in the window.
void PrintSettTest::dropDownNamesAreRightAligned()
{
    showWindow();
    auto *combo = child<QComboBox>("ComboBox1");
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // The first row holds "Kitchen". It must be over 100 pixels wide, so the half-width test below
    // means something.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QVERIFY(row.width() > 100);
    const QImage image = view->viewport()->grab(row).toImage();
    // The leftmost and rightmost dark pixels of the name "Kitchen".
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    combo->hidePopup();
    QVERIFY2(right > left, "no text drawn");
    // The first dark pixel must lie in the right half of the row, which shows that the name is
    // drawn from the right edge.
    QVERIFY2(
        left > image.width() / 2,
        qPrintable(QStringLiteral("text from x=%1 to %2 of %3").arg(left).arg(right).arg(image.width())));
}

void PrintSettTest::copiesAreKeptWithinOneToFive_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("in range") << QStringLiteral("4") << qint64(4);
    // Values outside 1 to 5 are clamped: 9 and 1000 give 5, 0 and -3 give 1, and text that is not
    // a number also gives 1.
    QTest::newRow("above") << QStringLiteral("9") << qint64(5);
    QTest::newRow("far above") << QStringLiteral("1000") << qint64(5);
    QTest::newRow("zero") << QStringLiteral("0") << qint64(1);
    QTest::newRow("negative") << QStringLiteral("-3") << qint64(1);
    QTest::newRow("not a number") << QStringLiteral("ab") << qint64(1);
}

void PrintSettTest::copiesAreKeptWithinOneToFive()
{
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    showWindow();
    child<QLineEdit>("PrintName")->setText(QStringLiteral("x"));
    // Text still being typed, not yet taken in by the spin box.
    auto *spin = child<QSpinBox>("SpinEdit1");
    spin->setFocus();
    // Setting the inner line edit's text leaves the spin box's value untaken, so the add must read
    // and clamp the raw text itself.
    spin->findChild<QLineEdit *>()->setText(typed);

    QTest::keyClick(spin, Qt::Key_Return);

    const QList<Route> rows = routes();
    // The one row added is for the default printer, Bar.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].printCount, stored);
}

void PrintSettTest::clickingARowAsksBeforeDeleting()
{
    seed(QStringLiteral("Kitchen"), 1, QStringLiteral("a"));
    seed(QStringLiteral("Bar"), 2, QStringLiteral("b"));
    seed(QStringLiteral("Counter"), 3, QStringLiteral("c"));
    showWindow();
    auto *grid = child<QTableWidget>("DBGrid1");
    auto *button = child<QPushButton>("BitBtn1");
    const auto clickRow = [&](int row) {
        // Each click lands on the centre of column 1 in the given grid row. Rows run newest first,
        // so row 1 is Bar.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    };

    clickRow(1); // Bar
    QCOMPARE(m_window->tag(), 1);
    QCOMPARE(button->text(), kDeleteCaption);

    m_boxes.answers = {false};
    // Return in the grid in delete mode asks kDeleteQuestion. No deletes nothing and returns to
    // add mode.
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(m_boxes.shown.back().kind, QStringLiteral("ask"));
    QCOMPARE(m_boxes.shown.back().text, kDeleteQuestion);
    QCOMPARE(m_window->tag(), 0);
    QCOMPARE(button->text(), kAddCaption);
    QCOMPARE(routes().size(), 3);

    clickRow(1);
    m_boxes.answers = {true};
    // Yes, this time through the button, deletes Bar (ID 2). The grid shrinks to two rows, with
    // Counter at the top and current.
    button->click();
    QCOMPARE(m_window->tag(), 0);
    QCOMPARE(button->text(), kAddCaption);
    const QList<Route> left{
        {1, QStringLiteral("Kitchen"), 1, QString(), QStringLiteral("a")},
        {3, QStringLiteral("Counter"), 3, QString(), QStringLiteral("c")},
    };
    QCOMPARE(routes(), left);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(gridRow(grid, 0)[0], QStringLiteral("Counter"));
    QCOMPARE(grid->currentRow(), 0);
    // Only the two delete questions were shown, one for each attempt.
    QCOMPARE(m_boxes.shown.size(), size_t(2));
}

void PrintSettTest::arrowKeysInTheGridSwitchToDelete()
{
    seed(QStringLiteral("Kitchen"), 1, QStringLiteral("a"));
    seed(QStringLiteral("Bar"), 1, QStringLiteral("b"));
    showWindow();
    auto *grid = child<QTableWidget>("DBGrid1");
    grid->setFocus();

    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_PageDown);
    // Right and PageDown leave the window in add mode.
    QCOMPARE(m_window->tag(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    // Down switches to delete mode and moves to row 1, which is Kitchen, the older row.
    QCOMPARE(m_window->tag(), 1);
    QCOMPARE(grid->currentRow(), 1);

    m_boxes.answers = {true};
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(routes().size(), 1);
    QCOMPARE(routes()[0].printerName, QStringLiteral("Bar")); // the current row, Kitchen, went

    // Up switches to delete mode again, even with only one row left.
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(m_window->tag(), 1);
}

void PrintSettTest::clickOnAnEmptyGridKeepsAddMode()
{
    showWindow();
    auto *grid = child<QTableWidget>("DBGrid1");
    // A click below the rows, a direct DBGrid1CellClick call and Down on an empty grid all leave
    // the window in add mode.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    m_window->DBGrid1CellClick();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(m_window->tag(), 0);
    QCOMPARE(child<QPushButton>("BitBtn1")->text(), kAddCaption);
}

void PrintSettTest::databaseErrorsAreShownAndTheWindowStaysOpen()
{
    m_store->UniConnection1.exec("drop table Printers");
    showWindow();
    // Showing reports the failed read as one error box, with a full stop added by ErrorBoxText.
    // The printer list is still loaded and the window stays open.
    QCOMPARE(m_boxes.shown.size(), size_t(1));
    QCOMPARE(m_boxes.shown[0].kind, QStringLiteral("error"));
    QCOMPARE(m_boxes.shown[0].text, QStringLiteral("no such table: Printers."));
    QVERIFY(m_window->isVisible());
    QCOMPARE(child<QComboBox>("ComboBox1")->currentText(), QStringLiteral("Bar"));

    child<QLineEdit>("PrintName")->setText(QStringLiteral("x"));
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QCOMPARE(m_boxes.shown.size(), size_t(2));
    QCOMPARE(m_boxes.shown[1].kind, QStringLiteral("error"));
    // This error comes from the add, and the table name appears as that failing statement spells
    // it, in lower case.
    QCOMPARE(m_boxes.shown[1].text, QStringLiteral("no such table: printers."));
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->tag(), 0);
}

void PrintSettTest::escAndTheCloseButtonCloseTheWindow()
{
    showWindow();
    // Esc closes the window even while the label field has focus.
    QTest::keyClick(child<QLineEdit>("PrintName"), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());

    showWindow();
    QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_boxes.shown.empty());
}

void PrintSettTest::isVirtualPrinter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isVirtual");
    // An empty name, and one made only of blanks and control characters, both count as virtual.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n ") << true;
    QTest::newRow("pdf") << QStringLiteral("Microsoft Print to PDF") << true;
    // Matching ignores case and finds the word inside a name, as with "CutePdfWriter" and "FAX".
    QTest::newRow("pdf inside a word") << QStringLiteral("CutePdfWriter") << true;
    QTest::newRow("xps") << QStringLiteral("Microsoft XPS Document Writer") << true;
    QTest::newRow("fax") << QStringLiteral("FAX") << true;
    QTest::newRow("onenote") << QStringLiteral("Send To OneNote 2016") << true;
    QTest::newRow("dummy") << QStringLiteral("  Dummy printer ") << true;
    QTest::newRow("ordinary") << QStringLiteral("EPSON TM-T20II Receipt") << false;
    QTest::newRow("persian name") << QStringLiteral("چاپگر آشپزخانه") << false;
    QTest::newRow("network share") << QStringLiteral("\\\\server\\Kitchen") << false;
    // Letters with blanks between them, or in fullwidth form, are not matched.
    QTest::newRow("letters apart") << QStringLiteral("P D F") << false;
    QTest::newRow("fullwidth letters") << QStringLiteral("\uFF30\uFF24\uFF26") << false;
}

void PrintSettTest::isVirtualPrinter()
{
    QFETCH(QString, name);
    QFETCH(bool, isVirtual);
    QCOMPARE(IsVirtualPrinter(name), isVirtual);
}

void PrintSettTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added unless the text already ends in ".", "!" or ","; "C:/" and the Persian
    // text get one. Empty text stays empty.
    QTest::newRow("plain") << QStringLiteral("database is locked") << QStringLiteral("database is locked.");
    QTest::newRow("ends in a full stop") << QStringLiteral("done.") << QStringLiteral("done.");
    QTest::newRow("ends in a lower code")
        << QStringLiteral("file missing!") << QStringLiteral("file missing!");
    QTest::newRow("ends in a comma") << QStringLiteral("a,") << QStringLiteral("a,");
    QTest::newRow("ends in a slash") << QStringLiteral("C:/") << QStringLiteral("C:/.");
    QTest::newRow("persian") << QStringLiteral("خطا") << QStringLiteral("خطا.");
    QTest::newRow("empty") << QString() << QString();
}

void PrintSettTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(tulmo::ErrorBoxText(message), shown);
}

QTEST_MAIN(PrintSettTest)
#include "print_sett_test.moc"
