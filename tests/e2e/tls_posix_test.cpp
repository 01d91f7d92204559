// https to the service and the print page: a certificate from the CA that config.ini's CaFile
// names is trusted; one nobody vouches for, or one for another host, is refused before any
// request is sent, with curl's reason in the log, and the agent goes on.
#include "tests/e2e/agent_harness.h"
#include "tests/e2e/test_certificates.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

using fake::RequestKind;

constexpr const char *kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

fake::ServiceOptions TlsService(const IssuedCertificate &certificate)
{
    fake::ServiceOptions options = QuickService();
    options.tlsCertificateFile = certificate.certificateFile;
    options.tlsKeyFile = certificate.keyFile;
    return options;
}

// The last line of the log that starts with prefix, or empty.
std::string LastLine(const std::string &log, const std::string &prefix)
{
    std::string found;
    for (const std::string &line : SplitLines(log))
        if (line.starts_with(prefix))
            found = line;
    return found;
}

TEST(TlsE2e, CertificateFromTheTrustedCaServesTokenCheckPollDownloadAndConfirmation)
{
    test::TempFolder folder;
    const TestCertificates certificates(folder.path());
    fake::FakeService service(TlsService(certificates.issue("service", kLoopbackNames)));
    service.start();
    ASSERT_TRUE(service.apiUrl().starts_with("https://"));
    service.addJob({.id = 710, .finId = 3, .factorId = 711});
    AgentSandbox sandbox;
    AgentConfig config;
    config.caFile = certificates.caFile();
    sandbox.writeConfig(service, config);

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForLine("success print 710", 30s)) << agent->output();
    agent->stop();
    EXPECT_EQ(ConfirmationsOf(service, 710), 1);
    EXPECT_EQ(DownloadsOf(service, 711), 1);
    EXPECT_EQ(sandbox.printRunsOf(711), 1);
    EXPECT_EQ(service.failedHandshakes(), 0);
}

struct RefusedServiceCase {
    const char *name;
    const char *subjectAltName; // names the certificate, signed by the private CA, holds
    bool trustCa;               // config.ini names the CA
    const char *expectedReason; // part of curl's message in the error line
};

void PrintTo(const RefusedServiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedServiceE2e : public ::testing::TestWithParam<RefusedServiceCase> {};

TEST_P(RefusedServiceE2e, TokenCheckFailsWithCurlsReasonNothingIsSentAndTheAgentStaysUp)
{
    const RefusedServiceCase &c = GetParam();
    test::TempFolder folder;
    const TestCertificates certificates(folder.path());
    fake::FakeService service(TlsService(certificates.issue("service", c.subjectAltName)));
    service.start();
    AgentSandbox sandbox;
    AgentConfig config;
    if (c.trustCa)
        config.caFile = certificates.caFile();
    sandbox.writeConfig(service, config);

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForText("Error: ", 20s)) << agent->output();
    // The start-up box says it in Persian; the log has curl's reason.
    EXPECT_TRUE(LastLine(agent->output(), "Error: ")
                    .starts_with("Error: سرور پاسخ نمی‌دهد: اتصال امن به سرور برقرار "
                                 "نشد؛ "))
        << agent->output();
    EXPECT_NE(LastLine(agent->output(), "Token check failed: ").find(c.expectedReason), std::string::npos)
        << agent->output();
    EXPECT_GE(service.connections(), 1);
    EXPECT_TRUE(service.requests().empty()) << "a request was sent over a refused connection";
    EXPECT_TRUE(agent->running());
    agent->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RefusedServiceE2e,
    ::testing::Values(
        // The system's store knows no private CA.
        RefusedServiceCase{"PrivateCaNotTrusted", kLoopbackNames, false,
                           "SSL certificate problem: unable to get local issuer certificate"},
        RefusedServiceCase{"TrustedCaButAnotherHostName", "DNS:api.example.com", true,
                           "no alternative certificate subject name matches target host name '127.0.0.1'"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

struct RefusedDownloadCase {
    const char *name;
    bool selfSigned;            // else signed by the trusted CA
    const char *subjectAltName; // names the certificate holds
    bool trustCa;               // config.ini names the CA
    const char *expectedReason; // part of curl's message in the log
    bool refusedInHandshake;    // else after it: curl checks the host name once the handshake is done
};

void PrintTo(const RefusedDownloadCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedDownloadE2e : public ::testing::TestWithParam<RefusedDownloadCase> {};

// The service itself is plain http here, so the job arrives and the refusal is the download's.
TEST_P(RefusedDownloadE2e, DownloadFailsWithCurlsReasonNothingIsRequestedAndPollingGoesOn)
{
    const RefusedDownloadCase &c = GetParam();
    test::TempFolder folder;
    const TestCertificates certificates(folder.path());
    const IssuedCertificate certificate = c.selfSigned ? certificates.selfSigned("print", c.subjectAltName)
                                                       : certificates.issue("print", c.subjectAltName);
    fake::FakeService printPage(TlsService(certificate));
    printPage.start();
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 720, .finId = 3, .factorId = 721});
    AgentSandbox sandbox;
    AgentConfig config;
    if (c.trustCa)
        config.caFile = certificates.caFile();
    sandbox.writeConfig(service.apiUrl(), printPage.printPageUrl(), config);

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForText("DownloadAndPrintPDF exception: ENetHTTPClientException: ", 30s))
        << agent->output();
    const size_t polls = RequestsOf(service, RequestKind::Poll).size();
    EXPECT_TRUE(WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= polls + 2; }, 10s))
        << "polling stopped after the refused download";
    agent->stop();
    const std::string log = agent->output();

    EXPECT_NE(log.find(c.expectedReason), std::string::npos) << log;
    EXPECT_GE(printPage.connections(), 1);
    if (c.refusedInHandshake) {
        EXPECT_TRUE(WaitUntil([&] { return printPage.failedHandshakes() >= 1; }, 5s));
    }
    EXPECT_TRUE(printPage.requests().empty()) << "a request was sent over a refused connection";
    EXPECT_TRUE(sandbox.printCalls().empty());
    EXPECT_EQ(ConfirmationsOf(service, 720), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RefusedDownloadE2e,
    ::testing::Values(RefusedDownloadCase{"PrivateCaNotTrusted", false, kLoopbackNames, false,
                                          "SSL certificate problem", true},
                      RefusedDownloadCase{"SelfSignedWhileTrustingTheCa", true, kLoopbackNames, true,
                                          "SSL certificate problem", true},
                      RefusedDownloadCase{
                          "TrustedCaButAnotherHostName", false, "DNS:print.example.com", true,
                          "no alternative certificate subject name matches target host name '127.0.0.1'",
                          false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace tulmo::e2e
