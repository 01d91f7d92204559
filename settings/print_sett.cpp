#include "settings/print_sett.h"
#include "settings/error_box.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/text_trim.h"
#include "settings/virtual_printer.h"

#include "ui_print_sett.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>

namespace tulmo {

namespace {

const QString kAddCaption = QStringLiteral("(Enter) اضافه به لیست");
const QString kDeleteCaption = QStringLiteral("(Enter) حذف از لیست");
const QString kChoosePrinter = QStringLiteral("لطفا چاپگر را انتخاب نمایید");
const QString kEnterPrintName = QStringLiteral("لطفا نام چاپ را وارد  نمایید");
const QString kPrinterRefused = QStringLiteral("چاپگر انتخابی قابل اضافه شدن به لیست نمی باشد");
const QString kDeleteQuestion = QStringLiteral("مایل به حذف می باشید؟");
const QString kAddAgainQuestion = QStringLiteral("این چاپگر در لیست هست؛ یک ردیف دیگر هم برای آن اضافه شود؟");
const QString kDefaultPrinter = QStringLiteral("چاپگر پیش‌فرض");

// The widest a printer name is shown below the test print button; the whole name is in the tip.
constexpr int kTestNameWidthPx = 136;

constexpr int kMinCopies = 1;
constexpr int kMaxCopies = 5;

QFont pixelFont(const QString &family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return WithPersianGlyphs(font);
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

TPrintSettFrm::TPrintSettFrm(TDataModule1 &store, PrinterSource &printers, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TPrintSettFrm>()), m_printers(printers),
      UniQuery1(store.UniConnection1), UniCommand1(store.UniConnection1)
{
    m_ui->setupUi(this);
    // A tool window of fixed size: small caption, close box only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(782, 406);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    applyFonts();

    m_ui->SpinEdit1->findChild<QLineEdit *>()->setMaxLength(4);
    // The list's own delegate takes each name's alignment (below); the menu-like one some styles
    // use draws every item from the left.
    m_ui->ComboBox1->setItemDelegate(new QStyledItemDelegate(m_ui->ComboBox1));
    m_ui->ComboBox1->view()->setLayoutDirection(Qt::RightToLeft);
    m_ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    QTableWidget *grid = m_ui->DBGrid1;
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setVisible(true);
    grid->setColumnWidth(1, 110);
    // The label column takes the rest of the width, so labels show whole instead of elided.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellClicked, this, [this] { DBGrid1CellClick(); });

    // Between the close and add buttons: a test ticket on the selected route, and its result.
    m_testPrint = new QPushButton(QStringLiteral("چاپ آزمایشی"), m_ui->Panel2);
    m_testPrint->setObjectName(QStringLiteral("TestPrintButton"));
    m_testPrint->setGeometry(121, 14, 126, 38);
    m_testPrint->setFont(pixelFont(QStringLiteral("Tahoma"), 12, true));
    m_testPrint->setEnabled(false);
    m_testResult = new QLabel(m_ui->Panel2);
    m_testResult->setObjectName(QStringLiteral("TestPrintResult"));
    // Three lines: what happened, the printer, and the reason when one is known.
    m_testResult->setGeometry(113, 52, 142, 45);
    m_testResult->setAlignment(Qt::AlignCenter);
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setFont(pixelFont(QStringLiteral("Tahoma"), 11, false));
    connect(m_testPrint, &QPushButton::clicked, this, [this] { TestPrintClick(); });
    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { showTestTarget(); });

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // Enter and Esc act anywhere in the window, whichever control has the focus. The keypad's
    // Enter counts as Enter.
    m_action1 = new QAction(this);
    m_action1->setObjectName(QStringLiteral("Action1"));
    m_action1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_action1->setShortcutContext(Qt::WindowShortcut);
    connect(m_action1, &QAction::triggered, this, [this] { Action1Execute(); });
    addAction(m_action1);

    m_action2 = new QAction(this);
    m_action2->setObjectName(QStringLiteral("Action2"));
    m_action2->setShortcut(QKeySequence(Qt::Key_Escape));
    m_action2->setShortcutContext(Qt::WindowShortcut);
    connect(m_action2, &QAction::triggered, this, [this] { Action2Execute(); });
    addAction(m_action2);

    setMode(AddMode);

    // Centred on the screen rather than over the main window.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

TPrintSettFrm::~TPrintSettFrm() = default;

void TPrintSettFrm::setTestTicketPrinter(TestTicketPrinter *printer)
{
    m_testTicketPrinter = printer;
    m_testPrint->setEnabled(printer != nullptr);
}

TPrintSettFrm::TestTarget TPrintSettFrm::testTarget() const
{
    const int row = m_ui->DBGrid1->currentRow();
    if (m_tag == DeleteMode && row >= 0 && row < static_cast<int>(m_rowIds.size()))
        return {m_ui->DBGrid1->item(row, 0)->text(),
                std::clamp(m_ui->DBGrid1->item(row, 1)->text().toInt(), kMinCopies, kMaxCopies)};
    const QComboBox *combo = m_ui->ComboBox1;
    return {combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString(), copiesToStore()};
}

QString TPrintSettFrm::shownPrinterName(const QString &printer) const
{
    if (printer.isEmpty())
        return kDefaultPrinter;
    return m_testResult->fontMetrics().elidedText(printer, Qt::ElideMiddle, kTestNameWidthPx);
}

void TPrintSettFrm::showTestTarget()
{
    // While a ticket prints, the label says where it prints; its result follows.
    if (m_testPrinting)
        return;
    const TestTarget target = testTarget();
    // Two lines, the printer's name on its own: a wrap inside a Latin name reads as two names.
    m_testResult->setText(QStringLiteral("آزمایش روی:\n") + shownPrinterName(target.printer));
    m_testResult->setToolTip(target.printer.isEmpty() ? kDefaultPrinter : target.printer);
    m_testResult->setStyleSheet({});
}

void TPrintSettFrm::TestPrintClick()
{
    if (!m_testTicketPrinter)
        return;
    const TestTarget target = testTarget();
    m_testResult->setText(QStringLiteral("در حال چاپ روی:\n") + shownPrinterName(target.printer));
    m_testResult->setToolTip(target.printer.isEmpty() ? kDefaultPrinter : target.printer);
    m_testResult->setStyleSheet({});
    m_testPrint->setEnabled(false);
    m_testPrinting = true;
    // The print ends later; the window may be closed by then. One that could not start is shown
    // in the error box and as not printed.
    bool started = false;
    RunGuarded(this, [&] {
        m_testTicketPrinter->printTestTicket(target.printer, target.copies,
                                             [window = QPointer<TPrintSettFrm>(this),
                                              printer = target.printer](bool printed, const QString &why) {
                                                 if (window)
                                                     window->testPrintEnded(printer, printed, why);
                                             });
        started = true;
    });
    if (!started)
        testPrintEnded(target.printer, false);
}

void TPrintSettFrm::testPrintEnded(const QString &printer, bool printed, const QString &why)
{
    m_testPrinting = false;
    m_testPrint->setEnabled(true);
    // The reason, when known, on a third line under the printer's name; whole in the tip.
    m_testResult->setText(
        (printed ? QStringLiteral("چاپ آزمایشی انجام شد:\n") : QStringLiteral("چاپ آزمایشی انجام نشد:\n")) +
        shownPrinterName(printer) +
        (why.isEmpty()
             ? QString()
             : u'\n' + m_testResult->fontMetrics().elidedText(why, Qt::ElideRight, kTestNameWidthPx)));
    if (!why.isEmpty())
        m_testResult->setToolTip(m_testResult->toolTip() + u'\n' + why);
    m_testResult->setStyleSheet(printed ? QStringLiteral("QLabel { color: #2e7d32; }")
                                        : QStringLiteral("QLabel { color: #c62828; }"));
}

void TPrintSettFrm::applyFonts()
{
    setFont(pixelFont(QStringLiteral("Tahoma"), 11, false));
    const QFont labelFont = pixelFont(QStringLiteral("BalootBold"), 15, true);
    const QFont inputFont = pixelFont(QStringLiteral("BalootBold"), 16, true);
    for (QWidget *label : {static_cast<QWidget *>(m_ui->Label1), static_cast<QWidget *>(m_ui->Label2),
                           static_cast<QWidget *>(m_ui->Label4)})
        label->setFont(labelFont);
    for (QWidget *input : {static_cast<QWidget *>(m_ui->ComboBox1), static_cast<QWidget *>(m_ui->PrintName),
                           static_cast<QWidget *>(m_ui->SpinEdit1), static_cast<QWidget *>(m_ui->DBGrid1)})
        input->setFont(inputFont);
    m_ui->DBGrid1->horizontalHeader()->setFont(inputFont);
}

void TPrintSettFrm::setMode(int mode)
{
    m_tag = mode;
    m_ui->BitBtn1->setProperty("tag", mode);
    m_ui->BitBtn1->setText(mode == DeleteMode ? kDeleteCaption : kAddCaption);
    // A selected row is what the test print prints on.
    if (m_testResult)
        showTestTarget();
}

void TPrintSettFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the window being shown, not its restoring from the task bar.
    if (!event->spontaneous())
        FormShow();
}

bool TPrintSettFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->DBGrid1 && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            DBGrid1KeyUp(key->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintSettFrm::FormShow()
{
    RunGuarded(this, [this] {
        // Read afresh at every showing, so a printer installed meanwhile is offered.
        const PrinterList printers = m_printers.read();
        QComboBox *combo = m_ui->ComboBox1;
        combo->clear();
        // Right-aligned in the list as in the right-to-left window, whatever the direction the
        // list itself takes; printer names are mostly Latin.
        for (const QString &name : printers.names) {
            combo->addItem(name);
            combo->setItemData(combo->count() - 1,
                               QVariant::fromValue(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter),
                               Qt::TextAlignmentRole);
        }
        // The combo selects its first entry by itself; without a default nothing is chosen.
        const int count = static_cast<int>(printers.names.size());
        const bool validDefault = printers.defaultIndex >= 0 && printers.defaultIndex < count;
        combo->setCurrentIndex(validDefault ? printers.defaultIndex : -1);

        openRowList();
        m_ui->DBGrid1->setColumnWidth(0, 320);
        showTestTarget();
    });
}

void TPrintSettFrm::openRowList()
{
    // Emptied first, so a failed opening never leaves rows whose IDs no longer match.
    m_rowIds.clear();
    m_rows.clear();
    m_ui->DBGrid1->setRowCount(0);
    m_rows = ListRoutes(UniQuery1);
    UniQuery1AfterOpen();
}

void TPrintSettFrm::UniQuery1AfterOpen()
{
    RunGuarded(this, [this] {
        QTableWidget *grid = m_ui->DBGrid1;
        std::vector<int64_t> ids;
        std::vector<std::array<QString, 3>> rows;
        for (const RouteRow &route : m_rows) {
            ids.push_back(route.id);
            // The labels are shown whole, as stored; the count as the number it holds.
            rows.push_back({QString::fromStdString(route.printerName), QString::number(route.printCount),
                            QString::fromStdString(route.printName)});
        }
        grid->setRowCount(static_cast<int>(rows.size()));
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            for (int column = 0; column < 3; ++column)
                grid->setItem(row, column, centredItem(rows[static_cast<size_t>(row)][column]));
        }
        m_rowIds = std::move(ids);
        // The newest row is current after every opening.
        if (!m_rowIds.empty())
            grid->setCurrentCell(0, 0);
    });
}

void TPrintSettFrm::DBGrid1CellClick()
{
    if (!m_rowIds.empty())
        setMode(DeleteMode);
}

void TPrintSettFrm::DBGrid1KeyUp(int key)
{
    if (key == Qt::Key_Down || key == Qt::Key_Up)
        DBGrid1CellClick();
}

void TPrintSettFrm::Action1Execute()
{
    m_ui->BitBtn1->click();
}

void TPrintSettFrm::Action2Execute()
{
    close();
}

void TPrintSettFrm::BitBtn2Click()
{
    close();
}

void TPrintSettFrm::BitBtn1Click()
{
    RunGuarded(this, [this] {
        if (m_tag == DeleteMode)
            deleteCurrentRow();
        else
            addRow();
    });
}

void TPrintSettFrm::deleteCurrentRow()
{
    // Only Yes deletes; No or a dismissed box keeps the row.
    const bool yes = MessageBoxes::current().askYesNo(this, kDeleteQuestion);
    setMode(AddMode);
    if (!yes)
        return;
    const int row = m_ui->DBGrid1->currentRow();
    if (row >= 0 && row < static_cast<int>(m_rowIds.size())) {
        DeleteRoute(UniCommand1, m_rowIds[static_cast<size_t>(row)]);
    }
    openRowList();
}

void TPrintSettFrm::addRow()
{
    MessageBoxes &boxes = MessageBoxes::current();
    QComboBox *combo = m_ui->ComboBox1;
    if (combo->currentText().isEmpty()) {
        boxes.inform(this, kChoosePrinter);
        combo->setFocus();
        return;
    }
    const QString label = TrimBlanksAndControls(m_ui->PrintName->text());
    if (label.isEmpty()) {
        boxes.inform(this, kEnterPrintName);
        m_ui->PrintName->setFocus();
        return;
    }
    const QString printer = combo->itemText(combo->currentIndex());
    if (IsVirtualPrinter(printer)) {
        boxes.inform(this, kPrinterRefused);
        combo->setFocus();
        return;
    }

    // Two rows for one printer are allowed (two tickets in two sizes), but mostly a second Enter
    // pressed by accident: asked once.
    bool routed = false;
    for (int row = 0; row < m_ui->DBGrid1->rowCount(); ++row)
        routed = routed || (m_ui->DBGrid1->item(row, 0) && m_ui->DBGrid1->item(row, 0)->text() == printer);
    if (routed && !boxes.askYesNo(this, kAddAgainQuestion))
        return;

    AddRoute(UniCommand1, printer.toStdString(), copiesToStore(), label.toStdString());
    openRowList();
}

int32_t TPrintSettFrm::copiesToStore() const
{
    // What is typed counts even before the spin box takes it in; it is kept within the
    // copies the spin box allows, and text that is no whole number counts as one copy.
    bool ok = false;
    const int typed = m_ui->SpinEdit1->cleanText().trimmed().toInt(&ok);
    return std::clamp(ok ? typed : kMinCopies, kMinCopies, kMaxCopies);
}

} // namespace tulmo
