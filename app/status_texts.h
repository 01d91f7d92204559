// The status in a few Persian words for the staff: the panel's lines and the tray's tooltip.
#pragma once

#include "app/core/agent_status.h"

#include <QColor>
#include <QString>

namespace tulmo {

// A network reason reads as its cause in a few words ("اتصال به سرور برقرار نشد"); the
// message it was read from stays in the log.
QString PersianReason(const Reason &reason);
// "سرویس روشن است؛ سرور پاسخ می‌دهد (آخرین پاسخ 14:05)" and the like.
QString ServiceLine(const StatusSnapshot &status);
// The box of a cloud not reached at start-up: the cause, and that the agent keeps trying.
QString StartupCloudErrorText(const Reason &reason);
// Health of the service line alone: the service and the cloud.
Health ServiceHealth(const StatusSnapshot &status);
// "پایگاه داده از ساعت 14:05 ذخیره نمی‌کند: دیسک پر است"; empty while
// it saves.
QString StoreLine(const StoreStatus &store);
// Why nothing prints while the print tool is missing, in a few words: the test print's reason.
QString PrintToolMissingReason();
// "ابزار چاپ SumatraPDF.exe پیدا نشد؛ ..." and, on a line of its own, the folder to put it in;
// empty while the tool is there. withFolder false: the sentence alone (the tray's tooltip).
QString PrintToolLine(const PrintToolStatus &tool, bool withFolder = true);
// The folder the print tool belongs in, with the platform's separators.
QString PrintToolFolder(const PrintToolStatus &tool);
QString PrinterName(const PrinterStatus &printer);
QString PrinterLine(const PrinterStatus &printer);
Health PrinterHealth(const PrinterStatus &printer);
QString CountsLine(const StatusSnapshot &status);
// The worst of everything in one line, for the tray.
QString OneLine(const StatusSnapshot &status);
QColor HealthColor(Health health);

} // namespace tulmo
