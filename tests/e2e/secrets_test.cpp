// The agent's secrets (pass phrase, cipher key, client token) never reach its log, its window
// (whose log lines and message boxes the harness mirrors to standard error) or any file it
// writes, on the happy path, through the service's faults, or when the token is refused. The
// support log, which holds every line whatever showLog says, holds no invoice token either.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tulmo::e2e {
namespace {

using fake::FaultType;
using fake::RequestKind;
namespace fs = std::filesystem;

// Distinct from every built-in value, and each with characters its encodings change.
AgentConfig Secrets()
{
    AgentConfig config;
    config.clientToken = "tok(Secret)Client~91";
    config.agentPass = "pass Secret&Phrase=72";
    config.cipherKey = "key#Secret%Cipher/38";
    return config;
}
const AgentConfig kSecrets = Secrets();

fake::ServiceOptions ServiceFor(const AgentConfig &config)
{
    fake::ServiceOptions options = QuickService();
    options.pass = config.agentPass;
    options.token = config.clientToken;
    options.cipherKey = config.cipherKey;
    return options;
}

// Each secret as given and in its first-pass request encoding.
std::vector<std::string> SecretForms()
{
    std::vector<std::string> forms;
    for (const std::string &secret : {kSecrets.clientToken, kSecrets.agentPass, kSecrets.cipherKey}) {
        forms.push_back(secret);
        forms.push_back(fake::AgentValueForm(secret));
    }
    return forms;
}

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "<where>: <secret form>" for every secret form found in text.
void FindSecrets(const std::string &where, const std::string &text, std::vector<std::string> &found)
{
    for (const std::string &form : SecretForms())
        if (text.find(form) != std::string::npos)
            found.push_back(where + ": " + form);
}

// Every file under the sandbox but the config.ini the test wrote: the agent's database, its
// temporary PDFs, its lock, and what it handed the print tool.
void FindSecretsInFiles(const AgentSandbox &sandbox, std::vector<std::string> &found, int &pdfs)
{
    const fs::path config = fs::path(sandbox.runDirectory()) / "config.ini";
    for (const auto &entry : fs::recursive_directory_iterator(sandbox.root())) {
        if (!entry.is_regular_file() || entry.path() == config)
            continue;
        if (entry.path().parent_path() == sandbox.tempDirectory() && entry.path().extension() == ".pdf")
            ++pdfs;
        FindSecrets(entry.path().string(), ReadAll(entry.path()), found);
    }
}

struct SecretCase {
    const char *name;
    void (*arrange)(fake::FakeService &service);
    bool jobPrinted; // else the token is refused and the program ends
};

void PrintTo(const SecretCase &c, std::ostream *out)
{
    *out << c.name;
}

class SecretsE2e : public ::testing::TestWithParam<SecretCase> {};

TEST_P(SecretsE2e, NoSecretInTheLogTheWindowOrAnyFileTheAgentWrites)
{
    const SecretCase &c = GetParam();
    fake::FakeService service(ServiceFor(kSecrets));
    service.start();
    service.addJob({.id = 830, .finId = 3, .factorId = 831});
    c.arrange(service);
    AgentSandbox sandbox;
    sandbox.writeConfig(service, kSecrets);

    std::vector<std::string> found;
    int pdfs = 0;
    auto agent = sandbox.start();
    if (c.jobPrinted) {
        ASSERT_TRUE(agent->waitForLine("success print 830", 40s)) << agent->output();
        // While the temporary PDF is still there (it goes a minute after printing).
        FindSecretsInFiles(sandbox, found, pdfs);
        EXPECT_GE(pdfs, 1) << "no temporary PDF was looked at";
        agent->stop();
    } else {
        ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    }
    FindSecrets("log and window", agent->output(), found);
    FindSecretsInFiles(sandbox, found, pdfs);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found) << "\n" << agent->output();

    // The support log was written (so the search above read it), and names no invoice.
    const std::string supportLog = ReadAll(fs::path(sandbox.binDirectory()) / "TulmoSupport.log");
    EXPECT_NE(supportLog.find(c.jobPrinted ? "success print 830" : "Status: cloud not answering"),
              std::string::npos)
        << supportLog;
    for (const fake::RecordedRequest &request : RequestsOf(service, RequestKind::PrintPage)) {
        const size_t at = request.target.find("token=");
        ASSERT_NE(at, std::string::npos) << request.target;
        const std::string token = request.target.substr(at + 6, request.target.find('&', at) - at - 6);
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(supportLog.find(token), std::string::npos) << "invoice token in the support log";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecretsE2e,
    ::testing::Values(SecretCase{"JobPrintedAndConfirmed", [](fake::FakeService &) {}, true},
                      SecretCase{"ServiceFaultsOnTheWay",
                                 [](fake::FakeService &service) {
                                     service.setFault(RequestKind::Poll, MakeFault(FaultType::Garbage, 1));
                                     service.setFault(RequestKind::PrintPage,
                                                      MakeFault(FaultType::Status, 1, 500, "no"));
                                     service.setFault(RequestKind::Confirm, MakeFault(FaultType::Drop, 1));
                                 },
                                 true},
                      SecretCase{"TokenRefused",
                                 [](fake::FakeService &service) {
                                     service.setChkAuthReply(
                                         R"({"result":0,"normalInterval":300,"errorInterval":300})");
                                 },
                                 false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tulmo::e2e
