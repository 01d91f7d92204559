/*
 * Turns a StatusSnapshot and its parts into the Persian lines that the panel and the tray show,
 * and into the health that picks each line's colour. PersianReason is the shared step. Each reason
 * kind maps to a fixed phrase, except network reasons, which go through the network-cause helpers,
 * and HTTP statuses, which keep their detail. The line builders join that phrase with clock times
 * and counts. OneLine then picks the first trouble in a fixed order (service, store, print tool,
 * printers, waiting jobs), and HealthColor gives the colour used by both the panel's marks and the
 * tray's dot.
 */
#include "app/status_texts.h"

#include "app/core/network_cause.h"
#include "app/core/printer_watch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tulmo {

namespace {

// Milliseconds since the epoch, shown in local time as hours and minutes with no date.
QString ClockTime(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
}

QString Number(int n)
{
    return QString::number(n);
}

// The raw message is first sorted into a cause, and only that cause's text is shown; the message
// itself never reaches the line.
QString NetworkReason(const std::string &message)
{
    return QString::fromStdString(NetworkCauseText(NetworkCauseOf(message)));
}

} // namespace

QString PersianReason(const Reason &reason)
{
    // None gives an empty string, so a caller that appends it adds nothing after its own words.
    switch (reason.kind) {
    case StatusReason::None:
        return {};
    case StatusReason::Network:
        return NetworkReason(reason.detail);
    case StatusReason::TokenRefused:
        return QStringLiteral("توکن پذیرفته نشد");
    case StatusReason::HttpStatus:
        // Every "HTTP " in the detail is removed, so a detail of "HTTP 503" shows as the bare
        // number after the words.
        return QStringLiteral("خطای سرور ") +
               QString::fromStdString(reason.detail).remove(QStringLiteral("HTTP "));
    case StatusReason::OutOfPaper:
        return QStringLiteral("کاغذ تمام شده");
    case StatusReason::PaperJam:
        return QStringLiteral("کاغذ گیر کرده");
    case StatusReason::CoverOpen:
        return QStringLiteral("درِ چاپگر باز است");
    case StatusReason::OutOfToner:
        return QStringLiteral("جوهر تمام شده");
    case StatusReason::Offline:
        return QStringLiteral("چاپگر خاموش یا جدا است");
    case StatusReason::Stopped:
        return QStringLiteral("صف چاپ متوقف است");
    case StatusReason::NotFound:
        return QStringLiteral("چاپگر پیدا نشد");
    case StatusReason::PrintFailed:
        return QStringLiteral("چاپ انجام نشد");
    case StatusReason::DiskFull:
        return QStringLiteral("دیسک پر است");
    case StatusReason::DiskError:
        return QStringLiteral("دیسک خوانده یا نوشته نمی‌شود");
    case StatusReason::ReadOnly:
        return QStringLiteral("فایل یا پوشه‌اش فقط‌خواندنی است");
    case StatusReason::StoreFailed:
        return QStringLiteral("خطای پایگاه داده");
    }
    // Reached only for a value outside the enumeration, which then reads as empty.
    return {};
}

// Bad when the service is off, or when the cloud is known and not answering. Otherwise the health
// is Good once the cloud is known and Busy until then; for example, a running service whose cloud
// has not been heard from yet gives Busy.
Health ServiceHealth(const StatusSnapshot &status)
{
    if (!status.serviceOn || (status.cloud.known && !status.cloud.answering))
        return Health::Bad;
    return status.cloud.known ? Health::Good : Health::Busy;
}

QString ServiceLine(const StatusSnapshot &status)
{
    const CloudStatus &cloud = status.cloud;
    // Checked before the plain off case, so an off service whose cloud is retrying gets the retry
    // line instead of the off line.
    if (!status.serviceOn && cloud.retrying) {
        // The service is off only until the cloud answers: start-up switches it on then.
        QString line = QStringLiteral("تلاش دوباره برای اتصال به سرور");
        if (cloud.nextTryMs > status.nowMs) {
            // Rounds the time left up to whole seconds, with a minimum of one: 1500 ms left gives
            // (1500 + 999) / 1000 = 2, and 1 ms left gives 1.
            const int64_t seconds = std::max<int64_t>(1, (cloud.nextTryMs - status.nowMs + 999) / 1000);
            line +=
                QStringLiteral(" (تلاش بعدی تا ") + QString::number(seconds) + QStringLiteral(" ثانیه دیگر)");
        } else {
            // The next try's time has come or passed, so a try is under way.
            line += QStringLiteral(" (در حال تلاش)");
        }
        // The last error is added only when there is one.
        if (cloud.reason.kind != StatusReason::None)
            line += QStringLiteral("؛ آخرین خطا: ") + PersianReason(cloud.reason);
        return line;
    }
    if (!status.serviceOn)
        return QStringLiteral(
            "سرویس خاموش است: تا روشن نشود هیچ فیشی چاپ نمی‌شود");
    QString line = QStringLiteral("سرویس روشن است؛ ");
    // A running service whose cloud has not answered or failed yet.
    if (!cloud.known)
        return line + QStringLiteral("در انتظار پاسخ سرور");
    if (cloud.answering)
        return line + QStringLiteral("سرور پاسخ می‌دهد (آخرین پاسخ ") +
               ClockTime(cloud.lastGoodMs) + u')';
    // From here on the cloud is known and not answering, and sinceMs is when that began.
    line += QStringLiteral("سرور از ساعت ") + ClockTime(cloud.sinceMs);
    // The cloud did answer these two: it refuses the token, or answers with an error status.
    if (cloud.reason.kind == StatusReason::TokenRefused)
        return line + QStringLiteral(" توکن این کلاینت را نمی‌پذیرد");
    if (cloud.reason.kind == StatusReason::HttpStatus)
        return line + QStringLiteral(" با خطا پاسخ می‌دهد: ") + PersianReason(cloud.reason);
    // Any other reason, the network ones included, reads as the cloud not answering.
    return line + QStringLiteral(" پاسخ نمی‌دهد: ") + PersianReason(cloud.reason);
}

QString StartupCloudErrorText(const Reason &reason)
{
    return QStringLiteral("سرور پاسخ نمی‌دهد: ") + PersianReason(reason) +
           QStringLiteral("؛ برنامه خودش دوباره تلاش می‌کند و با پاسخ سرور، "
                          "سرویس "
                          "را "
                          "روشن می‌کند");
}

QString StoreLine(const StoreStatus &store)
{
    // A saving store has no line; the panel hides its row in that case.
    if (store.saving)
        return {};
    QString line = QStringLiteral("پایگاه داده از ساعت ") + ClockTime(store.sinceMs) +
                   QStringLiteral(" ذخیره نمی‌کند: ") + PersianReason(store.reason);
    // keptPrints counts prints held in memory until the store saves again; zero adds nothing.
    if (store.keptPrints > 0)
        line += QStringLiteral("؛ ") + Number(store.keptPrints) + QStringLiteral(" چاپ در حافظه منتظر ذخیره");
    return line;
}

QString PrintToolMissingReason()
{
    return QStringLiteral("SumatraPDF.exe پیدا نشد");
}

QString PrintToolFolder(const PrintToolStatus &tool)
{
    // The folder of the tool's expected path, made absolute against the current directory when the
    // path is relative; the file name itself is dropped.
    return QDir::toNativeSeparators(QFileInfo(QString::fromStdString(tool.path)).absolutePath());
}

QString PrintToolLine(const PrintToolStatus &tool, bool withFolder)
{
    if (!tool.missing)
        return {};
    // Starts with Persian words, so the Latin file name never turns the line left to right.
    QString line = QStringLiteral("ابزار چاپ ") + PrintToolMissingReason() +
                   QStringLiteral("؛ هیچ فیشی چاپ نمی‌شود");
    // The folder follows a line break, so the path sits on its own line in the panel's
    // word-wrapped row.
    if (withFolder)
        line += QStringLiteral(". آن را در این پوشه بگذارید:\n") + PrintToolFolder(tool);
    return line;
}

QString PrinterName(const PrinterStatus &printer)
{
    // Begins with a Persian word, so a Latin printer name never turns the line left to right.
    return printer.name.empty() ? QStringLiteral("چاپگر پیش‌فرض")
                                : QStringLiteral("چاپگر ") + QString::fromStdString(printer.name);
}

Health PrinterHealth(const PrinterStatus &printer)
{
    // Failing outranks everything else. A printing printer, or one with tickets waiting, is Busy
    // even though nothing is wrong with it.
    if (printer.state == PrinterState::Failing)
        return Health::Bad;
    if (printer.state == PrinterState::Printing || printer.waiting > 0)
        return Health::Busy;
    return Health::Good;
}

QString PrinterLine(const PrinterStatus &printer)
{
    QString line = PrinterName(printer) + QStringLiteral(": ");
    switch (printer.state) {
    case PrinterState::Ready:
        line += QStringLiteral("آماده");
        break;
    case PrinterState::Printing:
        line += QStringLiteral("در حال چاپ");
        break;
    case PrinterState::Failing:
        line += PersianReason(printer.reason);
        // A stopped queue's own words say why (as typed there by the shop or set by the driver).
        if (printer.reason.kind == StatusReason::Stopped && printer.reason.detail == kNotAcceptingJobs)
            line += QStringLiteral(": فیش تازه نمی‌پذیرد");
        else if (printer.reason.kind == StatusReason::Stopped && !printer.reason.detail.empty())
            line += QStringLiteral(": ") + QString::fromStdString(printer.reason.detail);
        // sinceMs is when the failure began.
        line += QStringLiteral(" (از ساعت ") + ClockTime(printer.sinceMs) + u')';
        break;
    }
    // Each count is added only when it is above zero, in this order: waiting, in the spooler,
    // uncertain.
    if (printer.waiting > 0)
        line += QStringLiteral("؛ ") + Number(printer.waiting) + QStringLiteral(" فیش در انتظار");
    // Tickets the print system already holds come out by themselves once the printer can print:
    // the staff fix the printer, they don't print them again.
    if (printer.inSpooler > 0)
        line += QStringLiteral(" (") + Number(printer.inSpooler) + QStringLiteral(" فیش در صف خود چاپگر)");
    // Tickets whose print may have happened twice, counted separately so the staff can check them.
    if (printer.uncertain > 0)
        line += QStringLiteral("؛ ") + Number(printer.uncertain) +
                QStringLiteral(" فیش شاید دوبار چاپ شده باشد");
    return line;
}

QString CountsLine(const StatusSnapshot &status)
{
    return QStringLiteral("در انتظار چاپ: ") + Number(status.jobsWaiting) +
           QStringLiteral("   چاپ‌شده امروز: ") + Number(status.printedToday);
}

// The first trouble found wins, so a failing printer is not named while the store can't save, and
// the store is not named while the service line is Bad.
QString OneLine(const StatusSnapshot &status)
{
    if (ServiceHealth(status) == Health::Bad)
        return ServiceLine(status);
    if (!status.store.saving)
        return StoreLine(status.store);
    // Before the printers: every one of them fails for it.
    if (status.printTool.missing)
        return PrintToolLine(status.printTool, false);
    // Only the first Bad printer, in the snapshot's order, is named.
    for (const PrinterStatus &printer : status.printers)
        if (PrinterHealth(printer) == Health::Bad)
            return PrinterLine(printer);
    // Waiting jobs with nothing wrong show the counts; the all-clear line appears only when
    // nothing waits.
    if (status.jobsWaiting > 0)
        return CountsLine(status);
    return QStringLiteral("چاپ فیش‌ها برقرار است");
}

QColor HealthColor(Health health)
{
    // One fixed colour per health, used by the panel's rows and marks and by the tray's dot; a
    // value outside the enumeration gives a default QColor.
    switch (health) {
    case Health::Good:
        return QColor(0x2e, 0x7d, 0x32);
    case Health::Busy:
        return QColor(0xb2, 0x6a, 0x00);
    case Health::Bad:
        return QColor(0xc6, 0x28, 0x28);
    }
    return {};
}

} // namespace tulmo
