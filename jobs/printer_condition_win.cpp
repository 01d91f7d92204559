/*
 * Reads a printer's state from the Windows spooler. It resolves an empty name to the default
 * printer, opens the printer, fetches PRINTER_INFO_2 and turns its status flags into CUPS-style
 * reason keywords. On success, accepting and message stay at their defaults, and the factory
 * ignores both of its arguments.
 */
#include "jobs/printer_condition.h"

#include "platform/utf16_win.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace tulmo {

namespace {

struct PrinterCloser {
    void operator()(HANDLE printer) const noexcept { ClosePrinter(printer); }
};

// The spooler's status flags in the words CUPS uses for the same conditions.
void AddReasons(DWORD status, DWORD attributes, PrinterCondition &condition)
{
    struct Flag {
        DWORD bit;
        const char *keyword;
    };
    // Several flags share a keyword, so reasons can hold the same word twice. For example,
    // "offline" can come from both PRINTER_STATUS_OFFLINE and the work-offline attribute.
    static const Flag kFlags[] = {
        {PRINTER_STATUS_PAPER_OUT, "media-empty-error"},
        {PRINTER_STATUS_PAPER_JAM, "media-jam-error"},
        {PRINTER_STATUS_PAPER_PROBLEM, "media-needed-error"},
        {PRINTER_STATUS_DOOR_OPEN, "door-open-error"},
        {PRINTER_STATUS_NO_TONER, "toner-empty-error"},
        {PRINTER_STATUS_OFFLINE, "offline"},
        {PRINTER_STATUS_NOT_AVAILABLE, "offline"},
        {PRINTER_STATUS_PAUSED, "paused"},
        {PRINTER_STATUS_USER_INTERVENTION, "other-error"},
        {PRINTER_STATUS_ERROR, "other-error"},
    };
    for (const Flag &flag : kFlags)
        if (status & flag.bit)
            condition.reasons.emplace_back(flag.keyword);
    if (attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE)
        condition.reasons.emplace_back("offline");
    // Only the paused flag marks the printer stopped; errors such as a paper jam leave stopped
    // false.
    condition.stopped = (status & PRINTER_STATUS_PAUSED) != 0;
}

std::wstring DefaultPrinter()
{
    DWORD size = 0;
    // The first call only asks for the size in characters, terminator included; a size of zero
    // means there is no default printer.
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size))
        return {};
    // Drops the terminator: a default printer named "HP" reports size 3 and ends with length 2.
    name.resize(size > 0 ? size - 1 : 0);
    return name;
}

class SpoolerConditions final : public PrinterConditions {
public:
    PrinterCondition read(const std::string &printer) override
    {
        PrinterCondition condition;
        std::wstring name = printer.empty() ? DefaultPrinter() : platform::ToUtf16(printer);
        if (name.empty()) {
            condition.found = false;
            condition.message = "no default printer";
            return condition;
        }
        HANDLE raw = nullptr;
        if (!OpenPrinterW(name.data(), &raw, nullptr)) {
            const DWORD error = GetLastError();
            condition.message = platform::SystemErrorText(error);
            // An unknown name means the printer is missing; any other error means the spooler
            // could not be asked.
            if (error == ERROR_INVALID_PRINTER_NAME)
                condition.found = false;
            else
                condition.reached = false;
            return condition;
        }
        // Closes the printer on every return after this point.
        const std::unique_ptr<void, PrinterCloser> handle(raw);
        DWORD needed = 0;
        GetPrinterW(raw, 2, nullptr, 0, &needed);
        if (needed == 0) {
            condition.reached = false;
            condition.message = platform::SystemErrorText(GetLastError());
            return condition;
        }
        // PRINTER_INFO_2 with its strings after it, aligned for the structure.
        std::vector<unsigned long long> buffer((needed + sizeof(unsigned long long) - 1) /
                                               sizeof(unsigned long long));
        // The buffer rounds needed up to whole 8-byte units, so 1001 bytes get 126 units, or 1008
        // bytes.
        if (!GetPrinterW(raw, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) {
            condition.reached = false;
            condition.message = platform::SystemErrorText(GetLastError());
            return condition;
        }
        const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
        AddReasons(info->Status, info->Attributes, condition);
        condition.queuedJobs = static_cast<int>(info->cJobs);
        return condition;
    }
};

} // namespace

std::unique_ptr<PrinterConditions> MakePrinterConditions(std::string, std::string)
{
    return std::make_unique<SpoolerConditions>();
}

} // namespace tulmo
