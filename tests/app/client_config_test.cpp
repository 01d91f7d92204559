// Reading config.ini: the integer rules, the default file, and the service settings.
#include "app/client_config.h"
#include "app/ini_integer.h"
#include "platform/agent_error.h"
#include "protocol/tls_trust.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tulmo;

TEST(IniInteger, Table)
{
    struct Case {
        const char *text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"30380", 30380},
        {"  30380", 30380},
        {"+5", 5},
        {"-1", -1},
        {"012", 12},
        {"0x76AC", 30380},
        {"$76ac", 30380},
        {"x76ac", 30380},
        {"X76AC", 30380},
        {"0X76ac", 30380},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        {"$000000001", 1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"4294967296", {}},
        {"$100000000", {}},
        {"", {}},
        {" ", {}},
        {"\t5", {}},
        {"5 ", {}},
        {"5x", {}},
        {"--5", {}},
        {"+-5", {}},
        {"$", {}},
        {"0x", {}},
        {"1.5", {}},
        {"abc", {}},
        {"- 5", {}},
        // Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits, under the same rules.
        {"۱۲", 12},
        {"٠١٢٣٤٥٦٧٨٩", 123456789},
        {"۰۱۲۳۴۵۶۷۸۹", 123456789},
        {"1۲٣", 123},
        {"  -۵", -5},
        {"$۱۰", 16},
        {"0x۷۶AC", 30380},
        {"۲۱۴۷۴۸۳۶۴۷", INT32_MAX},
        {"۲۱۴۷۴۸۳۶۴۸", {}},
        {"۱۲ ", {}},
        {"۱.۵", {}},
        {"\xDB\xAF", {}},     // U+06EF, just before the Persian digits
        {"\xDB\xBA", {}},     // U+06FA, just after them
        {"\xD9\xAA", {}},     // U+066A, the Arabic percent sign after the Arabic-Indic digits
        {"\xDB", {}},         // a cut sequence
        {"\xDB\xB1\xB2", {}}, // a Persian one followed by a stray continuation byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIniInteger(c.text), c.value);
    }
}

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The line end of a file the platform's profile writer makes.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

class ClientConfigTest : public ::testing::Test {
protected:
    // A machine-wide config.ini of the computer running the tests must not take part.
    void SetUp() override { test::SetEnvVar("TULMO_SYSTEM_CONFIG_DIR", dir + "/no-system-folder"); }
    void TearDown() override
    {
        test::UnsetEnvVar("TULMO_SYSTEM_CONFIG_DIR");
        std::filesystem::remove_all(dir);
    }
    void write(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

    std::string dir = test::MakeUniqueTempFolder();
    std::string path = ConfigPath(dir);
};

} // namespace

TEST_F(ClientConfigTest, MissingFileIsWrittenWithFourKeysInOrder)
{
    const ClientConfig config = LoadClientConfig(path);
    EXPECT_EQ(config.client.tulmoId, 30380);
    EXPECT_EQ(config.client.pcNumber, 1);
    EXPECT_EQ(config.client.reportId, 0);
    EXPECT_EQ(config.client.clientToken, "FBP_WMQW_Ocroce_GDRPV_JYGX");
    EXPECT_FALSE(config.showLog);
    EXPECT_EQ(config.origin, ConfigOrigin::Defaults);
    EXPECT_EQ(ReadFile(path), "[Client]" + kEol + "TulmoId=30380" + kEol + "PcNumber=1" + kEol +
                                  "ReportId=0" + kEol + "ClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX" + kEol);
}

TEST_F(ClientConfigTest, EmptyFileIsNotWrittenAndGivesDefaults)
{
    write("");
    const ClientConfig config = LoadClientConfig(path);
    EXPECT_EQ(config.client.tulmoId, 0);
    EXPECT_EQ(config.client.pcNumber, 0);
    EXPECT_EQ(config.client.reportId, -3);
    EXPECT_EQ(config.client.clientToken, "");
    EXPECT_FALSE(config.showLog);
    EXPECT_EQ(config.origin, ConfigOrigin::Existing);
    EXPECT_EQ(ReadFile(path), "");
    // The built-in service settings stand when the file names none.
    EXPECT_EQ(config.client.agentPass, "KmTrW8080*#(456");
    EXPECT_EQ(config.client.cipherKey, "kotulkotul");
    EXPECT_EQ(config.client.printPageUrl.substr(config.client.printPageUrl.size() - 14), "/factors/print");
}

TEST_F(ClientConfigTest, KeysAndServiceSection)
{
    write("[client]\ntulmoid=$76ac\nPCNUMBER=7\nReportId=4294967296\nClientToken=abc def\nshowLog=-1\n"
          "[Service]\nApiUrl=http://127.0.0.1:9/index.php\nPrintPageUrl=http://127.0.0.1:9/factors/print\n"
          "AgentPass=p\nCipherKey=k\n");
    const ClientConfig config = LoadClientConfig(path);
    EXPECT_EQ(config.client.tulmoId, 30380);
    EXPECT_EQ(config.client.pcNumber, 7);
    EXPECT_EQ(config.client.reportId, -3);
    EXPECT_EQ(config.client.clientToken, "abc def");
    EXPECT_TRUE(config.showLog);
    EXPECT_EQ(config.client.apiBaseUrl, "http://127.0.0.1:9/index.php");
    EXPECT_EQ(config.client.printPageUrl, "http://127.0.0.1:9/factors/print");
    EXPECT_EQ(config.client.agentPass, "p");
    EXPECT_EQ(config.client.cipherKey, "k");
}

// The trusted CA file is the transport's: each reading of config.ini sets or clears it.
TEST_F(ClientConfigTest, CaFileSetsTheTrustedCaFileAndItsAbsenceTheSystemStore)
{
    write("[Service]\nCaFile=shop-ca.pem\n");
    (void)LoadClientConfig(path);
    EXPECT_EQ(TrustedCaFile(), "shop-ca.pem");
    write("[Client]\nTulmoId=1\n");
    (void)LoadClientConfig(path);
    EXPECT_EQ(TrustedCaFile(), "");
}

TEST_F(ClientConfigTest, ShowLogKeepsItsLowEightBits)
{
    const std::pair<const char *, bool> cases[] = {{"1", true},   {"-1", true}, {"256", false},
                                                   {"257", true}, {"0", false}, {"on", false}};
    for (const auto &[text, on] : cases) {
        SCOPED_TRACE(text);
        write(std::string("[Client]\nshowLog=") + text + "\n");
        EXPECT_EQ(LoadClientConfig(path).showLog, on);
    }
}

TEST_F(ClientConfigTest, UnwritableFolderFailsWithThePath)
{
    // A folder nobody can write into, root included: its "parent" is a plain file.
    const std::string notAFolder = dir + "/plain-file";
    std::ofstream(notAFolder) << "x";
    const std::string unwritable = ConfigPath(notAFolder);
    try {
        (void)LoadClientConfig(unwritable);
        ADD_FAILURE() << "expected an error";
    } catch (const AgentError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + unwritable);
    }
}

// config.ini as Windows Notepad saves it: UTF-16 little-endian with a byte order mark.
TEST_F(ClientConfigTest, Utf16FileIsRead)
{
    std::string content = "\xFF\xFE";
    for (const char c : std::string("[Client]\r\nTulmoId=30380\r\nPcNumber=4\r\nClientToken=tok\r\n")) {
        content += c;
        content += '\0';
    }
    write(content);
    const ClientConfig config = LoadClientConfig(path);
    EXPECT_EQ(config.client.tulmoId, 30380);
    EXPECT_EQ(config.client.pcNumber, 4);
    EXPECT_EQ(config.client.clientToken, "tok");
}
