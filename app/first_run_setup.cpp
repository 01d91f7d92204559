/*
 * Backs the first-run setup window. It decides why setup is shown, fills the fields from the
 * config, checks what was typed and normalises it, saves it to the ini file, and tests the token
 * on a worker thread. CheckSetupEntry fills in values only when every field passes, and WithSetup
 * and SaveSetup take those values. SetupTokenTest runs one test at a time: start sets m_running,
 * and the result handed back on the main thread clears it.
 */
#include "app/first_run_setup.h"

#include "app/ascii_digits.h"
#include "app/core/network_cause.h"
#include "platform/agent_error.h"
#include "platform/ini_file.h"
#include "protocol/token_check.h"

#include <string_view>

namespace tulmo {

namespace {

std::string_view TrimSpaces(std::string_view text)
{
    // Only spaces and tabs are trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole number from 1 to INT32_MAX in ASCII digits, nothing else.
std::optional<int32_t> PositiveNumber(const std::string &typed)
{
    // Trimmed and passed through WithAsciiDigits first; what remains must be only '0' to '9'.
    const std::string ascii = WithAsciiDigits(TrimSpaces(typed));
    if (ascii.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : ascii) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the 64-bit value never overflows. "2147483648" fails at
        // its last digit.
        if (value > INT32_MAX)
            return std::nullopt;
    }
    // Rejects "0" and "000".
    if (value < 1)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

SetupCheck Problem(SetupField field, std::string text)
{
    SetupCheck check;
    check.field = field;
    check.problem = std::move(text);
    return check;
}

} // namespace

SetupCause SetupCauseAtStart(const ClientConfig &config)
{
    // A config built from defaults is reported as NewFile even though its token is also the
    // default.
    if (config.origin == ConfigOrigin::Defaults)
        return SetupCause::NewFile;
    if (config.client.clientToken == kDefaultClientToken)
        return SetupCause::DefaultToken;
    return SetupCause::None;
}

std::string SetupCauseText(SetupCause cause)
{
    switch (cause) {
    case SetupCause::None:
        return {};
    case SetupCause::NewFile:
        return "فایل تنظیمات تازه ساخته شد. Tulmo آیدی، شماره کلاینت و توکن این فروشگاه را وارد کنید.";
    case SetupCause::DefaultToken:
        return "توکن کلاینت هنوز مقدار پیش‌فرض است. Tulmo آیدی، شماره کلاینت و توکن این "
               "فروشگاه "
               "را "
               "وارد کنید.";
    case SetupCause::TokenRefused:
        return "سرور Tulmo این توکن را نپذیرفت. Tulmo آیدی، شماره کلاینت و توکن را بررسی و اصلاح کنید.";
    }
    return {};
}

SetupEntry InitialSetupEntry(const ClientConfig &config)
{
    SetupEntry entry;
    // For a new file the id stays blank, so the staff type it instead of accepting a default. The
    // PC number is always filled in, and the token only when it is not the default.
    if (config.origin != ConfigOrigin::Defaults)
        entry.tulmoId = std::to_string(config.client.tulmoId);
    entry.pcNumber = std::to_string(config.client.pcNumber);
    if (config.client.clientToken != kDefaultClientToken)
        entry.clientToken = config.client.clientToken;
    return entry;
}

SetupCheck CheckSetupEntry(const SetupEntry &entry)
{
    // Fields are checked in window order, and the first bad one is the only problem returned.
    const std::optional<int32_t> tulmoId = PositiveNumber(entry.tulmoId);
    if (!tulmoId)
        return Problem(SetupField::TulmoId,
                       "Tulmo آیدی باید عددی بزرگ‌تر از صفر باشد.");
    const std::optional<int32_t> pcNumber = PositiveNumber(entry.pcNumber);
    if (!pcNumber)
        return Problem(SetupField::PcNumber,
                       "شماره کلاینت باید عددی بزرگ‌تر از صفر باشد.");
    const std::string token = WithAsciiDigits(TrimSpaces(entry.clientToken));
    if (token.empty())
        return Problem(SetupField::ClientToken, "توکن کلاینت را وارد کنید.");
    if (token == kDefaultClientToken)
        return Problem(SetupField::ClientToken, "توکن پیش‌فرض پذیرفته نمی‌شود؛ توکن این فروشگاه را "
                                                "وارد "
                                                "کنید.");
    for (const char c : token) {
        // Rejects control bytes, blanks, DEL and both quote marks. Bytes of 0x80 and above pass
        // because of the unsigned cast, so UTF-8 letters are allowed.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == '\'')
            return Problem(
                SetupField::ClientToken,
                "توکن نباید فاصله یا علامت نقل‌قول داشته باشد.");
    }
    SetupCheck check;
    check.values = SetupValues{*tulmoId, *pcNumber, token};
    return check;
}

ClientValues WithSetup(ClientValues base, const SetupValues &values)
{
    base.tulmoId = values.tulmoId;
    base.pcNumber = values.pcNumber;
    base.clientToken = values.clientToken;
    return base;
}

void SaveSetup(const std::string &configPath, const SetupValues &values)
{
    platform::WriteIniString(configPath, "Client", "TulmoId", std::to_string(values.tulmoId));
    platform::WriteIniString(configPath, "Client", "PcNumber", std::to_string(values.pcNumber));
    platform::WriteIniString(configPath, "Client", "ClientToken", values.clientToken);
}

std::string UnreachableReason(const std::string &errorClass, const std::string &message)
{
    // That error class counts as busy whatever its message says; otherwise the message's words
    // decide.
    const NetworkCause cause =
        errorClass == "EServiceUnavailable" ? NetworkCause::Busy : NetworkCauseOf(message);
    // The two a worker can mend at the shop get a hint.
    switch (cause) {
    case NetworkCause::NameNotFound:
        return NetworkCauseText(cause) + "؛ اتصال اینترنت را بررسی کنید";
    case NetworkCause::Secure:
        return NetworkCauseText(cause) + "؛ تاریخ و ساعت رایانه را بررسی کنید";
    default:
        return NetworkCauseText(cause);
    }
}

std::string TokenTestText(const TokenTestResult &result)
{
    switch (result.outcome) {
    case TokenTestResult::Outcome::Accepted:
        return "توکن پذیرفته شد؛ با «ذخیره و شروع» سرویس روشن "
               "می‌شود.";
    case TokenTestResult::Outcome::Refused:
        return "سرور Tulmo توکن را نپذیرفت؛ Tulmo آیدی، شماره کلاینت و توکن را بررسی کنید.";
    case TokenTestResult::Outcome::Unreachable:
        return "سرور Tulmo در دسترس نیست: " + UnreachableReason(result.errorClass, result.message) + ".";
    }
    return {};
}

SetupTokenTest::SetupTokenTest(std::shared_ptr<HandBackQueue> queue) : m_queue(std::move(queue)) {}

SetupTokenTest::~SetupTokenTest()
{
    // After this reset, a result posted by a test still running finds the weak pointer expired.
    // The jthread then requests stop, which reaches CheckClientToken through its token, and joins.
    m_self.reset(); // a check still under way hands back to nothing
}

bool SetupTokenTest::start(const ClientValues &client, std::function<void(const TokenTestResult &)> done)
{
    // A second start during a test is refused, not queued.
    if (m_running)
        return false;
    m_running = true;
    // m_running is false here, so the last worker has already posted its result, and the join only
    // waits for it to return.
    if (m_worker.joinable())
        m_worker.join(); // the last check has handed back already
    m_worker = std::jthread([client, queue = m_queue, alive = std::weak_ptr<SetupTokenTest *>(m_self),
                             done = std::move(done)](std::stop_token stop) {
        TokenTestResult result;
        try {
            PollIntervals intervals;
            result.outcome = CheckClientToken(client, intervals, stop) ? TokenTestResult::Outcome::Accepted
                                                                       : TokenTestResult::Outcome::Refused;
        } catch (const AgentError &e) {
            result.errorClass = e.className();
            result.message = e.what();
        } catch (const std::exception &e) {
            result.message = e.what();
        }
        // Posted to the main thread. m_running is cleared before done runs, so done may start
        // another test.
        queue->post([alive, done, result] {
            const auto self = alive.lock();
            if (!self)
                return;
            (*self)->m_running = false;
            done(result);
        });
    });
    return true;
}

} // namespace tulmo
