// The printer settings window: lists, adds and deletes the printer routes of the Printers
// table on the store's connection. The main window creates one per use and shows it modally.
#pragma once

#include "jobs/store/data_module.h"
#include "jobs/store/job_rows.h"
#include "settings/printer_source.h"
#include "settings/test_ticket_printer.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;

namespace Ui {
class TPrintSettFrm;
}

namespace tulmo {

class TPrintSettFrm : public QDialog {
    Q_OBJECT

public:
    // BitBtn1's modes, kept in its tag.
    enum Mode { AddMode = 0, DeleteMode = 1 };

    TPrintSettFrm(TDataModule1 &store, PrinterSource &printers, QWidget *parent = nullptr);
    ~TPrintSettFrm() override;

    // Enables the test print button; unset, it stays disabled.
    void setTestTicketPrinter(TestTicketPrinter *printer);
    // Starts a test ticket on the row the user selected (clicked, or moved to with the arrow
    // keys: the delete mode), else on the printer shown in the drop-down with the copies typed
    // (the default printer when none is shown). The window says which before, and whether it
    // printed once the print has ended.
    void TestPrintClick();

    // BitBtn1's tag: AddMode or DeleteMode.
    [[nodiscard]] int tag() const { return m_tag; }

    // The window's handlers. Each one shows a database error in the error box and returns,
    // so the window stays open.
    void FormShow();
    void UniQuery1AfterOpen();
    void DBGrid1CellClick();
    void DBGrid1KeyUp(int key);
    void BitBtn1Click();
    void BitBtn2Click();
    void Action1Execute();
    void Action2Execute();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TestTarget {
        QString printer; // empty: the default printer
        int copies = 1;
    };
    [[nodiscard]] TestTarget testTarget() const;
    [[nodiscard]] QString shownPrinterName(const QString &printer) const;
    void showTestTarget();
    void testPrintEnded(const QString &printer, bool printed, const QString &why = {});
    void setMode(int mode);
    void openRowList();
    void deleteCurrentRow();
    void addRow();
    [[nodiscard]] int32_t copiesToStore() const;
    void applyFonts();

    std::unique_ptr<Ui::TPrintSettFrm> m_ui;
    PrinterSource &m_printers;
    Statement UniQuery1;
    Statement UniCommand1;
    QAction *m_action1 = nullptr;
    QAction *m_action2 = nullptr;
    QPushButton *m_testPrint = nullptr;
    QLabel *m_testResult = nullptr;
    bool m_testPrinting = false;
    TestTicketPrinter *m_testTicketPrinter = nullptr;
    int m_tag = AddMode;
    std::vector<int64_t> m_rowIds; // ID of each grid row, in the grid's order
    std::vector<RouteRow> m_rows;  // the rows of the last opening, until the grid shows them
};

} // namespace tulmo
