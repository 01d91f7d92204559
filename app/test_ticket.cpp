/*
 * Draws a one-page Persian test ticket as a PDF and prints it on the step runner, reporting back
 * through the done callback. printTestTicket writes the file under a fresh temporary name, marks
 * the print as started, then runs the backend's print aside. The completion removes the file,
 * looks for the print tool again, records success or failure in the status and the log, and calls
 * done. Only a failure with the print tool missing gives done a reason text.
 */
#include "app/test_ticket.h"

#include "app/status_texts.h"
#include "jobs/pdf_print.h"
#include "platform/paths.h"
#include "platform/temp_file.h"
#include "settings/persian_font.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

namespace tulmo {

// Gives false only when the painter cannot begin on the writer; otherwise the result is that of
// ending the painter.
bool WriteTestTicket(const QString &path, int32_t shopId, const QString &printer, int copies,
                     const QDateTime &when)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(80, 100), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(4, 4, 4, 4), QPageLayout::Millimeter);
    writer.setResolution(203); // a receipt printer's dots per inch
    writer.setTitle(QStringLiteral("Tulmo test ticket"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font = WithPersianGlyphs(QFont(QStringLiteral("Tahoma")));
    font.setPointSize(11);
    QFont title = font;
    title.setPointSize(15);
    title.setBold(true);

    // An empty printer name is shown with the same default-printer words as the panel's printer
    // rows.
    const QString printerText = printer.isEmpty() ? QStringLiteral("چاپگر پیش‌فرض") : printer;
    const QString lines[] = {
        QStringLiteral("شناسه فروشگاه: ") + QString::number(shopId),
        QStringLiteral("چاپگر: ") + printerText,
        QStringLiteral("تعداد نسخه: ") + QString::number(copies),
        QStringLiteral("تاریخ و ساعت: ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
    };
    // Absolute: in right-to-left text a plain AlignRight means the line's end, which is the left.
    QTextOption rtl(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    rtl.setTextDirection(Qt::RightToLeft);
    const int width = painter.viewport().width();
    // At 203 dots per inch, this gives 203 * 2 / 7 = 58 dots per line.
    const int lineHeight = writer.resolution() * 2 / 7; // about 7 mm
    painter.setFont(title);
    // The title box is 1.4 lines high at the top, and the body starts two lines down, leaving a
    // gap under the title.
    painter.drawText(QRectF(0, 0, width, lineHeight * 1.4), QStringLiteral("چاپ آزمایشی Tulmo"), rtl);
    painter.setFont(font);
    int y = lineHeight * 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(0, y, width, lineHeight), line, rtl);
        y += lineHeight;
    }
    return painter.end();
}

void BackendTestTicket::printTestTicket(const QString &printer, int copies, Done done)
{
    const std::string name = printer.toStdString();
    // A name of its own: a ticket still printing from an earlier window is not overwritten.
    const std::string path =
        platform::JoinPath(platform::TemporaryDirectory(),
                           kTempPdfPrefix + std::string("test_") + platform::NewGuidText() + kTempPdfSuffix);
    // An empty name means the default printer, which the log shows with a fixed label.
    m_log.addLog("Test print on " + (name.empty() ? std::string("[Windows Default Printer]") : name));
    if (!WriteTestTicket(QString::fromStdString(path), m_shopId, printer, copies,
                         QDateTime::currentDateTime())) {
        m_log.addLog("Test ticket not written: " + path);
        (void)platform::RemoveFile(path);
        done(false, {});
        return;
    }
    // Marked as started before the print is queued, so the status shows it while it waits its turn
    // on the runner.
    m_status.printStarted(name);
    // Shared between the aside step, which writes the result, and the completion, which reads it;
    // each holds its own reference.
    auto printed = std::make_shared<bool>(false);
    // The aside step captures the backend by reference and copies of the path, name and copies,
    // and nothing else of this object. A backend that is not ready leaves printed false without
    // trying to print.
    m_steps.runAside([&backend = m_backend, printed, path, name,
                      copies] { *printed = backend.ready() && backend.print(path, name, copies); },
                     [this, printed, path, name, done = std::move(done)](std::exception_ptr error) {
                         (void)platform::RemoveFile(path);
                         // An exception from the step counts as a failure, as does a false from
                         // ready or print.
                         const bool ok = !error && *printed;
                         // A missing tool is the one failure the window can name: looked for
                         // again now, and the panel told too.
                         const PrintToolPresence tool = m_backend.printTool();
                         m_status.printToolChecked(tool.missing(), tool.path);
                         if (ok)
                             m_status.printSucceeded(name);
                         else
                             m_status.printFailed(name, {});
                         m_log.addLog(std::string("Test print ") + (ok ? "printed" : "failed"));
                         // A reason is given only when the print failed and the tool is missing;
                         // any other result passes an empty text.
                         done(ok, !ok && tool.missing() ? PrintToolMissingReason() : QString());
                     });
}

} // namespace tulmo
