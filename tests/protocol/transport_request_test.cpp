// PostAgentRequest against the stand-in service: headers, status codes, reply decoding and
// every way the exchange can fail.
#include "platform/agent_error.h"
#include "protocol/http_transport.h"
#include "protocol/transport_timeouts.h"
#include "protocol/utf8_text.h"
#include "tests/support/closed_port.h"
#include "tools/fake_service/fake_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace tulmo {
namespace {

using testing::HasSubstr;

// Each test gets a freshly started service, so its recorded requests hold only that test's
// exchanges.
class PostAgentRequestTest : public testing::Test {
protected:
    void SetUp() override { service.start(); }

    // The message of the AgentError the call raises; fails the test when it raises none.
    template <typename Call> std::string ErrorOf(Call call)
    {
        // The class name is checked as well, so every failure path must surface as this one
        // exception class. Any other exception type escapes this try and fails the test.
        try {
            (void)call();
        } catch (const AgentError &error) {
            EXPECT_EQ(error.className(), "ENetHTTPClientException");
            return error.what();
        }
        ADD_FAILURE() << "no AgentError was raised";
        return {};
    }

    // Faults always target polls, which is what a body without cmd is; they hit even these polls,
    // whose credentials the service would refuse. delayMs is 5000 for every fault, which
    // ReplyLaterThanTheTimeOutFails needs to outlast its limits.
    void SetFault(fake::FaultType type, int status = 200, std::string body = {})
    {
        fake::Fault fault;
        fault.type = type;
        fault.status = status;
        fault.body = std::move(body);
        fault.delayMs = 5000;
        service.setFault(fake::RequestKind::Poll, fault);
    }

    fake::FakeService service;
};

TEST_F(PostAgentRequestTest, SendsExactlyTheThreeHeadersInOrder)
{
    // The token has a leading blank, a doubled blank and a trailing "$", so the test can see
    // exactly how the header value is passed on.
    const HttpResponse response = PostAgentRequest(service.apiUrl(), "pass=p", " token with  blanks$");
    EXPECT_EQ(response.status, 403); // the stand-in refuses these credentials; that is no error

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/index.php");
    std::vector<std::pair<std::string, std::string>> ours;
    std::vector<std::string> others;
    // Host and Content-Length are set by the HTTP layer and are checked apart; every other header
    // must be one of the three the transport sets.
    for (const auto &[name, value] : requests[0].headers) {
        if (name == "Host" || name == "Content-Length") {
            others.push_back(name);
        } else {
            ours.emplace_back(name, value);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"Accept", "application/json"},
        {"X-Agent-Token", "token with  blanks$"}, // verbatim; only the separating blank is trimmed
    };
    EXPECT_EQ(ours, expected);
    // The comparison with a vector also fixes the order, so Host comes before Content-Length and
    // no further header appears.
    EXPECT_EQ(others, (std::vector<std::string>{"Host", "Content-Length"}));
    // The body arrives byte for byte as given.
    EXPECT_EQ(requests[0].body, "pass=p");
}

// An empty token still produces the X-Agent-Token header, with an empty value rather than none.
TEST_F(PostAgentRequestTest, EmptyTokenIsStillSentAsAnEmptyHeader)
{
    (void)PostAgentRequest(service.apiUrl(), "pass=p", "");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &headers = requests[0].headers;
    const auto token = std::find_if(headers.begin(), headers.end(),
                                    [](const auto &header) { return header.first == "X-Agent-Token"; });
    ASSERT_NE(token, headers.end());
    EXPECT_EQ(token->second, "");
}

// A CR LF in the token would start a new header line, so the call raises an AgentError, and the
// service records no request at all.
TEST_F(PostAgentRequestTest, TokenWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    const std::string message =
        ErrorOf([&] { return PostAgentRequest(service.apiUrl(), "pass=p", "abc\r\nX-Injected: 1"); });
    EXPECT_THAT(message, HasSubstr("line break"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(PostAgentRequestTest, LargeBodyIsSentWithoutAskingForContinue)
{
    // A 2 MiB form is large enough to make some HTTP clients send "Expect: 100-continue" and wait
    // for the server's go-ahead.
    const std::string bodyTemplate = "v=" + std::string(2 * 1024 * 1024, 'a');
    // The real limits, never a test build's scaled ones: under Wine this form takes seconds.
    const HttpResponse response =
        PostAgentRequest(service.apiUrl(), bodyTemplate, "t", TransportTimeouts{10000, 20000});
    EXPECT_EQ(response.status, 413); // the stand-in takes no form that large, but sees its head
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // This guard makes sure the loop below actually checks recorded headers.
    ASSERT_FALSE(requests[0].headers.empty());
    for (const auto &[name, value] : requests[0].headers) {
        EXPECT_NE(name, "Expect");
    }
}

// A non-2xx status is returned as a normal response with its body, not raised as an AgentError.
TEST_F(PostAgentRequestTest, NonSuccessStatusIsReturnedWithItsBody)
{
    SetFault(fake::FaultType::Status, 503, "Service Unavailable");
    const HttpResponse response = PostAgentRequest(service.apiUrl(), "pass=p", "t");
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.text, "Service Unavailable");
}

TEST_F(PostAgentRequestTest, ReplyIsDecodedAsUtf8WithBadBytesReplaced)
{
    // The reply holds a valid two-byte sequence, a 0xFF byte that is never valid, and a 0xC3 lead
    // byte cut off by the closing quote. Each bad part becomes one U+FFFD, while the valid pair
    // and the quote stay.
    SetFault(fake::FaultType::Status, 200, "[\"\xD8\xB3\xFF\xC3\"]");
    const HttpResponse response = PostAgentRequest(service.apiUrl(), "pass=p", "t");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.text, "[\"\xD8\xB3\xEF\xBF\xBD\xEF\xBF\xBD\"]");
}

TEST_F(PostAgentRequestTest, ClosedPortFailsWithCurlsMessage)
{
    // A port bound by a socket that never listens: connecting to it is refused.
    const tulmo::test::ClosedLoopbackPort closed;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/index.php";

    const std::string message = ErrorOf([&] { return PostAgentRequest(url, "pass=p", "t"); });
    // The message carries the underlying client's own wording, with host and port.
    EXPECT_THAT(message, HasSubstr("Failed to connect to 127.0.0.1 port " + std::to_string(closed.port())));
}

TEST_F(PostAgentRequestTest, ReplyLaterThanTheTimeOutFails)
{
    SetFault(fake::FaultType::Delay); // 5 s, far beyond the limit below
    const std::string message = ErrorOf([&] {
        // Both limits are far below the service's 5 s delay, so the wait ends before any reply.
        return PostAgentRequest(service.apiUrl(), "pass=p", "t", TransportTimeouts{1000, 300});
    });
    EXPECT_THAT(message, HasSubstr("timed out"));
}

TEST_F(PostAgentRequestTest, DroppedConnectionFails)
{
    SetFault(fake::FaultType::Drop);
    // A connection closed without any response gives the client's "Empty reply" text.
    EXPECT_THAT(ErrorOf([&] { return PostAgentRequest(service.apiUrl(), "pass=p", "t"); }),
                HasSubstr("Empty reply"));
}

TEST_F(PostAgentRequestTest, ReplyCutShortFails)
{
    service.addJob({.id = 7});
    SetFault(fake::FaultType::Truncate);
    const std::string message = ErrorOf([&] {
        // Valid credentials and one pending job give the poll a non-empty body that the Truncate
        // fault can cut short.
        return PostAgentRequest(service.apiUrl(),
                                "pass=" + UrlEncodeValue("KmTrW8080*#(456") +
                                    "&token=test-client-token&tulmoId=12&pcId=1",
                                "test-client-token");
    });
    EXPECT_THAT(message, HasSubstr("bytes remaining"));
}

TEST_F(PostAgentRequestTest, MalformedOrForeignUrlsFail)
{
    // A malformed URL, an empty one, and the file and ftp schemes are each refused with an
    // AgentError whose message is not empty.
    for (const std::string url : {"not a url", "", "file:///etc/passwd", "ftp://127.0.0.1/"}) {
        EXPECT_FALSE(ErrorOf([&] { return PostAgentRequest(url, "a=1", "t"); }).empty()) << url;
    }
}

TEST_F(PostAgentRequestTest, RedirectIsNotFollowed)
{
    SetFault(fake::FaultType::Status, 302, "moved");
    const HttpResponse response = PostAgentRequest(service.apiUrl(), "pass=p", "t");
    // The 302 is returned to the caller as it is, and only one request reaches the service, so the
    // Location was not followed.
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(service.requests().size(), 1u);
}

// Replies of a chosen size on the loopback: "/announced/<n>" with a Content-Length,
// "/chunked/<n>" streamed without one, so only the bytes received can tell its size.
class SizedReplyServer {
public:
    SizedReplyServer()
    {
        m_server.Post(R"(/announced/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            // set_content sends the whole body at once with a Content-Length header.
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/json");
        });
        m_server.Post(R"(/chunked/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(
                "application/json", [total, sent = size_t{0}](size_t, httplib::DataSink &sink) mutable {
                    const std::string block(64 * 1024, 'x');
                    while (sent < total) {
                        const size_t n = std::min(block.size(), total - sent);
                        // write returns false once the client stops reading, for example after it
                        // gives up at the size cap. Returning false ends the stream without
                        // sending the rest.
                        if (!sink.write(block.data(), n))
                            return false; // the client went away
                        sent += n;
                    }
                    sink.done();
                    return true;
                });
        });
        // Binding before the thread starts means the port is known, and url() can be used as soon
        // as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("no loopback port");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only ends a server that has begun to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // This loop checks every millisecond and gives up after 10 seconds.
        while (!m_server.is_running()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the loopback server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~SizedReplyServer()
    {
        // stop() must come before join(), or the join would wait forever on listen_after_bind.
        m_server.stop();
        m_thread.join();
    }
    // Copying is deleted because the listening thread captures this and uses m_server.
    SizedReplyServer(const SizedReplyServer &) = delete;
    SizedReplyServer &operator=(const SizedReplyServer &) = delete;

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A reply up to the cap is returned whole; one byte more fails with a clear text, whether the
// reply announced its size or not. The 50 MiB reply is cut off after the cap instead of read.
TEST(PostAgentRequestCap, ReplyPastTheCapFails)
{
    SizedReplyServer server;
    const std::string tooLarge = "Reply larger than 8388608 bytes";
    // 8 MiB is 8388608 bytes, the number written in tooLarge.
    ASSERT_EQ(kMaxReplyBytes, 8u * 1024 * 1024);
    for (const std::string kind : {"/announced/", "/chunked/"}) {
        SCOPED_TRACE(kind);
        // A reply of exactly the cap is accepted whole, both with and without a Content-Length.
        const HttpResponse whole =
            PostAgentRequest(server.url(kind + std::to_string(kMaxReplyBytes)), "a=1", "t");
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.text.size(), kMaxReplyBytes);
        // Both one byte past the cap and a 50 MiB reply must fail with the same text, whether the
        // size was announced or only counted while reading.
        for (const size_t size : {kMaxReplyBytes + 1, size_t{50} * 1024 * 1024}) {
            try {
                (void)PostAgentRequest(server.url(kind + std::to_string(size)), "a=1", "t");
                ADD_FAILURE() << size << " bytes were taken";
            } catch (const AgentError &error) {
                EXPECT_EQ(error.className(), "ENetHTTPClientException");
                EXPECT_EQ(std::string(error.what()), tooLarge) << size;
            }
        }
    }
}

TEST(RepairUtf8, ReplacesEachIllFormedSubpartOnce)
{
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"}, // valid 2- and 4-byte forms stay
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xFF\xFE", r + r},
        {"\x80", r},         // lone continuation byte
        {"\xC0\xAF", r + r}, // overlong "/"
        {"\xE2\x82", r},     // sequence cut off at the end
        {"\xE2\x82"
         "A",
         r + "A"},                           // sequence cut off by an ASCII byte
        {"\xED\xA0\x80", r + r + r},         // UTF-16 surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF0\x9F\x98", r},
    };
    for (const auto &[bytes, text] : cases) {
        // Each maximal ill-formed subpart becomes one U+FFFD. C0 can never start a sequence, so
        // "\xC0\xAF" gives two. ED followed by A0 and F4 followed by 90 are out of range, so every
        // byte is replaced on its own. The truncated "\xE2\x82" and "\xF0\x9F\x98" each give one.
        EXPECT_EQ(RepairUtf8(bytes), text);
    }
}

} // namespace
} // namespace tulmo
