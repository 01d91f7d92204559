// The support log: lines with their time, kept across a restart, rotated at the size limit
// keeping five files, and never a secret or an invoice token in it.
#include "app/core/support_log.h"
#include "protocol/http_transport.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tulmo;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder, removed with what is in it.
struct Folder {
    std::string path = test::MakeUniqueTempFolder("tulmo_support_");
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

SupportLog::Options Small(uint64_t maxBytes)
{
    SupportLog::Options options;
    options.maxBytes = maxBytes;
    options.timestamp = [] { return std::string("2026-12-13 10:00:00"); };
    return options;
}

} // namespace

TEST(SupportLog, BesideTheStore)
{
    EXPECT_EQ(SupportLogPath("/opt/tulmo/TulmoSrv.db"), "/opt/tulmo/TulmoSupport.log");
    EXPECT_EQ(SupportLogPath("C:\\Tulmo\\TulmoSrv.db"), "C:\\Tulmo\\TulmoSupport.log");
}

TEST(SupportLog, LinesCarryTheirTimeAndSurviveARestart)
{
    Folder folder;
    const std::string path = folder.path + "/TulmoSupport.log";
    {
        SupportLog log(path, Small(kSupportLogMaxBytes));
        log.write("RespText: [\r\n]");
    }
    {
        SupportLog log(path, Small(kSupportLogMaxBytes));
        log.write("success print 5");
    }
    EXPECT_EQ(ReadAll(path), "2026-12-13 10:00:00 RespText: [\n"
                             "2026-12-13 10:00:00 ]\n"
                             "2026-12-13 10:00:00 success print 5\n");
}

TEST(SupportLog, TheDefaultTimestampIsTheLocalDateAndTime)
{
    Folder folder;
    const std::string path = folder.path + "/TulmoSupport.log";
    SupportLog(path).write("x");
    const std::string text = ReadAll(path);
    ASSERT_EQ(text.size(), 22u) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[13], ':');
}

TEST(SupportLog, RotatesAtTheLimitKeepingFiveFiles)
{
    Folder folder;
    const std::string path = folder.path + "/TulmoSupport.log";
    // Each write is 30 bytes ("<19-char time> line-NN\n" padded): three fit in 100 bytes.
    const auto line = [](int n) {
        return "line-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "__";
    };
    for (int restart = 0; restart < 2; ++restart) {
        SupportLog log(path, Small(100));
        for (int n = restart * 10; n < restart * 10 + 10; ++n)
            log.write(line(n));
    }
    // 20 lines, three a file: the current file has 19 and 18; older files up to four back.
    const std::string stamp = "2026-12-13 10:00:00 ";
    EXPECT_EQ(ReadAll(path), stamp + line(18) + "\n" + stamp + line(19) + "\n");
    EXPECT_EQ(ReadAll(path + ".1"),
              stamp + line(15) + "\n" + stamp + line(16) + "\n" + stamp + line(17) + "\n");
    EXPECT_TRUE(fs::exists(path + ".4"));
    EXPECT_EQ(ReadAll(path + ".4").substr(stamp.size(), 7), "line-06");
    EXPECT_FALSE(fs::exists(path + ".5"));
    for (const auto &entry : fs::directory_iterator(folder.path))
        EXPECT_LE(fs::file_size(entry.path()), 100u) << entry.path();
}

TEST(SupportLog, SecretsAndInvoiceTokensAreMasked)
{
    const std::vector<std::string> secrets = {"tok(Secret)Client~91", "pass Secret&Phrase=72", ""};
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        {"Downloading PDF: https://x/factors/print?token=9AF3C0&typ=1",
         "Downloading PDF: https://x/factors/print?token=***&typ=1"},
        {"token=ABC", "token=***"},
        {"a tok(Secret)Client~91 b", "a *** b"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskSecrets(c.text, secrets), c.masked) << c.text;
    // As a request encodes them, once and twice.
    const std::string once = UrlEncodeValue(secrets[1]);
    EXPECT_EQ(MaskSecrets("a " + once + " b " + UrlEncodeValue(once), secrets), "a *** b ***");
}
