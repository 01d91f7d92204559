// The first-run setup's rules without its window: when it opens, what the fields start with,
// what typed text is taken, how config.ini is written, and the Persian words for the answers.
#include "app/ascii_digits.h"
#include "app/first_run_setup.h"
#include "platform/agent_error.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include <filesystem>

using namespace tulmo;

// Neighbouring code points on either side of each digit block stay as they are, so only the two
// digit blocks are replaced; other text and a cut UTF-8 sequence also pass through.
TEST(AsciiDigits, Table)
{
    const std::pair<const char *, const char *> cases[] = {
        {"۰۱۲۳۴۵۶۷۸۹", "0123456789"},
        {"٠١٢٣٤٥٦٧٨٩", "0123456789"},
        {"TOKEN_۱۲_ab", "TOKEN_12_ab"},
        {"آیدی ۱", "آیدی 1"},                     // other Persian text stays
        {"\xDB\xAF\xDB\xBA", "\xDB\xAF\xDB\xBA"}, // U+06EF and U+06FA, either side of the digits
        {"\xD9\x9F\xD9\xAA", "\xD9\x9F\xD9\xAA"}, // U+065F and U+066A, either side of the others
        {"\xDB", "\xDB"},                         // a cut sequence is kept as it is
        {"", ""},
    };
    for (const auto &[typed, ascii] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(WithAsciiDigits(typed), ascii);
    }
}

namespace {

// An in-memory config with pcNumber 1 and the given origin, token and id, which is all the
// decisions below read.
ClientConfig Config(ConfigOrigin origin, const std::string &token, int32_t tulmoId = 30380)
{
    ClientConfig config;
    config.origin = origin;
    config.client.clientToken = token;
    config.client.tulmoId = tulmoId;
    config.client.pcNumber = 1;
    return config;
}

} // namespace

// SetupCauseAtStart decides whether setup opens and why; InitialSetupEntry gives what its fields
// start with. The placeholder is never offered back as the token, and a file written just now also
// leaves the id empty, while an existing file or a system copy keeps its id.
TEST(FirstRunDecision, Table)
{
    struct Case {
        const char *name;
        ClientConfig config;
        SetupCause cause;
        SetupEntry entry;
    };
    const Case cases[] = {
        {"a file written just now",
         Config(ConfigOrigin::Defaults, kDefaultClientToken),
         SetupCause::NewFile,
         {"", "1", ""}},
        {"the placeholder kept in an old file",
         Config(ConfigOrigin::Existing, kDefaultClientToken),
         SetupCause::DefaultToken,
         {"30380", "1", ""}},
        {"a machine image's copy with the placeholder",
         Config(ConfigOrigin::SystemCopy, kDefaultClientToken),
         SetupCause::DefaultToken,
         {"30380", "1", ""}},
        {"a machine image's copy with a real token",
         Config(ConfigOrigin::SystemCopy, "image-token", 42),
         SetupCause::None,
         {"42", "1", "image-token"}},
        {"the shop's own token",
         Config(ConfigOrigin::Existing, "shop-token", 12),
         SetupCause::None,
         {"12", "1", "shop-token"}},
        // Only the token the cloud never takes is caught; anything else is for the cloud to refuse.
        {"an empty token", Config(ConfigOrigin::Existing, ""), SetupCause::None, {"30380", "1", ""}},
        {"the placeholder in other case",
         Config(ConfigOrigin::Existing, "fbp_wmqw_ocroce_gdrpv_jygx"),
         SetupCause::None,
         {"30380", "1", "fbp_wmqw_ocroce_gdrpv_jygx"}},
    };
    // The case name is traced so a failing row names itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetupCauseAtStart(c.config), c.cause);
        const SetupEntry entry = InitialSetupEntry(c.config);
        EXPECT_EQ(entry.tulmoId, c.entry.tulmoId);
        EXPECT_EQ(entry.pcNumber, c.entry.pcNumber);
        EXPECT_EQ(entry.clientToken, c.entry.clientToken);
    }
}

// Each case has one bad field, so the field reported shows which rule refused it; taken entries
// are trimmed, their digits turned to ASCII and leading zeros dropped, with 2147483647 accepted
// and 2147483648 refused.
TEST(FirstRunEntry, Table)
{
    struct Case {
        SetupEntry entry;
        SetupField field; // None: taken
        SetupValues values;
    };
    const Case cases[] = {
        {{"12", "1", "shop-token"}, SetupField::None, {12, 1, "shop-token"}},
        {{"۱۲", "٣", "shop-token"}, SetupField::None, {12, 3, "shop-token"}},
        {{" ۳۰۳۸۰ ", "\t2", "  shop-token  "}, SetupField::None, {30380, 2, "shop-token"}},
        {{"2147483647", "1", "TOKEN_۱۲"}, SetupField::None, {INT32_MAX, 1, "TOKEN_12"}},
        {{"0012", "01", "t"}, SetupField::None, {12, 1, "t"}},
        {{"", "1", "t"}, SetupField::TulmoId, {}},
        {{"0", "1", "t"}, SetupField::TulmoId, {}},
        {{"-12", "1", "t"}, SetupField::TulmoId, {}},
        {{"+12", "1", "t"}, SetupField::TulmoId, {}},
        {{"0x76AC", "1", "t"}, SetupField::TulmoId, {}}, // the file's hex forms are not for typing
        {{"2147483648", "1", "t"}, SetupField::TulmoId, {}},
        {{"۱ ۲", "1", "t"}, SetupField::TulmoId, {}},
        {{"12", "", "t"}, SetupField::PcNumber, {}},
        {{"12", "0", "t"}, SetupField::PcNumber, {}},
        {{"12", "یک", "t"}, SetupField::PcNumber, {}},
        {{"12", "1", ""}, SetupField::ClientToken, {}},
        {{"12", "1", "   "}, SetupField::ClientToken, {}},
        {{"12", "1", kDefaultClientToken}, SetupField::ClientToken, {}},
        {{"12", "1", "two words"}, SetupField::ClientToken, {}},
        {{"12", "1", "line\nbreak"}, SetupField::ClientToken, {}},
        {{"12", "1", "\"quoted\""}, SetupField::ClientToken, {}},
        {{"12", "1", "'quoted'"}, SetupField::ClientToken, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.tulmoId + " | " + c.entry.pcNumber + " | " + c.entry.clientToken);
        const SetupCheck check = CheckSetupEntry(c.entry);
        EXPECT_EQ(check.field, c.field);
        // Taken means values present and no problem text; refused means no values and a problem
        // text for the window to show.
        if (c.field == SetupField::None) {
            ASSERT_TRUE(check.values);
            EXPECT_EQ(check.values->tulmoId, c.values.tulmoId);
            EXPECT_EQ(check.values->pcNumber, c.values.pcNumber);
            EXPECT_EQ(check.values->clientToken, c.values.clientToken);
            EXPECT_TRUE(check.problem.empty());
        } else {
            EXPECT_FALSE(check.values);
            EXPECT_FALSE(check.problem.empty());
        }
    }
}

namespace {

// Each test gets its own temporary folder with config.ini inside it.
class SaveSetupTest : public ::testing::Test {
protected:
    // The file's lines without their ends and blank lines: those are the platform INI writer's
    // own (Windows' rewrites a file with CR LF and drops blank lines).
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(test::ReadText(path));
        for (std::string line; std::getline(text, line);) {
            // A trailing carriage return is stripped so CR LF and LF files compare alike.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                lines.push_back(line);
        }
        return lines;
    }

    test::TempFolder folder;
    std::string path = folder.file("config.ini");
};

} // namespace

// The shop's file keeps its own shape: comments, line ends, the order of its keys, other keys and
// sections; only the three values change, in ASCII digits.
TEST_F(SaveSetupTest, ValuesChangeInPlaceAndTheRestStays)
{
    // A CR LF file with a comment, keys in an unusual order and the placeholder token; after
    // saving, only the three values may differ.
    test::WriteText(path, "; written by the installer\r\n[Client]\r\nPcNumber=1\r\nClientToken=" +
                              std::string(kDefaultClientToken) +
                              "\r\nReportId=5\r\nTulmoId=30380\r\nshowLog=1\r\n\r\n[Service]\r\n"
                              "ApiUrl=https://example.invalid/index.php\r\n");
    SaveSetup(path, {12, 3, "shop-token"});
    EXPECT_EQ(lines(), (std::vector<std::string>{"; written by the installer", "[Client]", "PcNumber=3",
                                                 "ClientToken=shop-token", "ReportId=5", "TulmoId=12", "showLog=1",
                                                 "[Service]", "ApiUrl=https://example.invalid/index.php"}));
    // The line ends stay the file's own.
    EXPECT_NE(test::ReadText(path).find("PcNumber=3\r\n"), std::string::npos);
}

// Missing keys go after the existing ReportId in the order TulmoId, PcNumber, ClientToken, still
// inside Client and before Service.
TEST_F(SaveSetupTest, MissingKeysAreAddedInTheDefaultFilesOrder)
{
    test::WriteText(path, "[Client]\nReportId=0\n[Service]\nApiUrl=x\n");
    SaveSetup(path, {7, 2, "t"});
    EXPECT_EQ(lines(), (std::vector<std::string>{"[Client]", "ReportId=0", "TulmoId=7", "PcNumber=2", "ClientToken=t",
                                                 "[Service]", "ApiUrl=x"}));
    // Read back as a later start reads it.
    const ClientConfig config = LoadClientConfig(path);
    EXPECT_EQ(config.client.tulmoId, 7);
    EXPECT_EQ(config.client.pcNumber, 2);
    EXPECT_EQ(config.client.clientToken, "t");
    EXPECT_EQ(config.origin, ConfigOrigin::Existing);
}

// A folder at the file's path makes the write fail; SaveSetup must throw AgentError naming that
// path.
TEST_F(SaveSetupTest, AFileThatCantBeWrittenFailsWithItsPath)
{
    std::filesystem::create_directory(path); // a folder where the file should be
    try {
        SaveSetup(path, {12, 1, "t"});
        FAIL() << "no error";
    } catch (const AgentError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

// Each case checks only a fragment of the Persian reason chosen from the error class and the
// library message; TokenTestText then adds its fixed opening and a closing period for the
// Unreachable outcome.
TEST(FirstRunTexts, UnreachableReasonsFromLibcurlsWords)
{
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"ENetHTTPClientException", "Could not resolve host: api.tulmo.ir", "سرور پیدا نشد"},
        {"ENetHTTPClientException", "Couldn't resolve host name", "سرور پیدا نشد"},
        {"ENetHTTPClientException", "Resolving timed out after 10000 milliseconds", "سرور پیدا نشد"},
        {"ENetHTTPClientException", "Connection timed out after 10001 milliseconds", "در زمان مقرر"},
        {"ENetHTTPClientException", "Operation timed out after 20000 milliseconds with 0 bytes received",
         "در زمان مقرر"},
        {"ENetHTTPClientException", "Timeout was reached", "در زمان مقرر"},
        {"ENetHTTPClientException", "SSL certificate problem: certificate is not yet valid", "اتصال امن"},
        {"ENetHTTPClientException", "OpenSSL SSL_connect: Connection reset by peer in connection to x:443",
         "اتصال امن"},
        {"ENetHTTPClientException",
         "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         "اتصال به سرور برقرار نشد"},
        {"EServiceUnavailable", "The service could not answer the token check now (HTTP status 503)",
         "فعلاً"},
        {"ENetHTTPClientException", "Reply larger than 8388608 bytes", "بیش از حد بزرگ"},
        {"ENetHTTPClientException", "Unknown error", "اشکال در شبکه"},
    };
    for (const auto &[errorClass, message, reason] : cases) {
        SCOPED_TRACE(message);
        const std::string text = UnreachableReason(errorClass, message);
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_EQ(TokenTestText({TokenTestResult::Outcome::Unreachable, errorClass, message}),
                  "سرور Tulmo در دسترس نیست: " + text + ".");
    }
}
