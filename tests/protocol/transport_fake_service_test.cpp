// The stand-in service other tests rely on: its authentication rule, jobs, confirmations,
// print page, faults and control API, driven through the agent's own transport.
#include "protocol/http_transport.h"
#include "protocol/json_value.h"
#include "token/invoice_token.h"
#include "tools/fake_service/fake_service.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace tulmo {
namespace {

class FakeServiceTest : public testing::Test {
protected:
    void SetUp() override { service.start(); }

    std::string Template(const std::string &cmd, const std::string &token = "test-client-token",
                         const std::string &extra = "")
    {
        std::string text = cmd.empty() ? "" : "cmd=" + cmd + "&";
        text += "pass=" + UrlEncodeValue("KmTrW8080*#(456") + "&token=" + UrlEncodeValue(token) +
                "&tulmoId=" + UrlEncodeValue("12") + "&pcId=" + UrlEncodeValue("1") + extra;
        return text;
    }

    HttpResponse Send(const std::string &cmd, const std::string &extra = "")
    {
        return PostAgentRequest(service.apiUrl(), Template(cmd, "test-client-token", extra),
                                "test-client-token");
    }

    httplib::Client Control() { return httplib::Client("127.0.0.1", service.port()); }

    fake::FakeService service;
};

// With no job added, an empty cmd is answered as a poll and returns the empty job list, while
// chkAuth reports the two intervals. Both replies are compared as exact text, so field order and
// the lack of whitespace matter.
TEST_F(FakeServiceTest, AcceptsTheAgentsDoubleEncodedCredentials)
{
    const HttpResponse check = Send("chkAuth");
    EXPECT_EQ(check.status, 200);
    EXPECT_EQ(check.text, R"({"result":1,"normalInterval":5000,"errorInterval":10000})");
    EXPECT_EQ(Send("").text, "[]");
}

TEST_F(FakeServiceTest, RefusesWrongCredentials)
{
    // Each body differs from the accepted one in a single respect: the token in the body, the pass
    // not passed through UrlEncodeValue, pcId 2 instead of 1, or no pass field at all.
    const std::string wrong[] = {
        Template("chkAuth", "other-token"),
        "cmd=chkAuth&pass=KmTrW8080*#(456&token=test-client-token&tulmoId=12&pcId=1", // pass encoded once
                                                                                      // only
        "cmd=chkAuth&pass=" + UrlEncodeValue("KmTrW8080*#(456") +
            "&token=test-client-token&tulmoId=12&pcId=2",
        "cmd=chkAuth&token=test-client-token&tulmoId=12&pcId=1",
    };
    // A refused chkAuth is still an HTTP 200 whose JSON carries result 0, not an HTTP error
    // status.
    for (const std::string &bodyTemplate : wrong) {
        const HttpResponse check = PostAgentRequest(service.apiUrl(), bodyTemplate, "test-client-token");
        EXPECT_EQ(check.status, 200);
        EXPECT_EQ(check.text, R"({"result":0})") << bodyTemplate;
    }
    // The body is right but the header is not.
    EXPECT_EQ(PostAgentRequest(service.apiUrl(), Template("chkAuth"), "other").text, R"({"result":0})");
    // Without a cmd the request is a poll, and a refused poll fails at the HTTP level with 403
    // instead of a result field.
    EXPECT_EQ(PostAgentRequest(service.apiUrl(), Template("", "other-token"), "other-token").status, 403);
}

TEST_F(FakeServiceTest, ConfirmationRemovesTheJobFromLaterPolls)
{
    // addJob entries are serialised with fake::JobJson, so the expected poll text is built from
    // the same function.
    service.addJob({.id = 345, .factorId = 9});
    service.addJob({.id = -7});
    // Raw jobs keep their text exactly: the surrounding blanks are dropped, but the string id "42"
    // and the trailing zero in 4.20 survive, as the expected poll shows.
    service.addRawJob(R"( {"id":"42","x":4.20} )");
    service.addRawJob("5");
    // Jobs come back in the order they were added, mixing serialised and raw ones.
    EXPECT_EQ(Send("").text, "[" + fake::JobJson({.id = 345, .factorId = 9}) + "," +
                                 fake::JobJson({.id = -7}) + R"(,{"id":"42","x":4.20},5])");

    // A confirmation names the job as "id" followed by its id. "-7" is URL-encoded, and the raw
    // job's string id "42" is matched as well.
    for (const std::string id : {"345", "-7", "42"}) {
        const HttpResponse confirm = Send("setSuccessPrint", "&jobId=id" + UrlEncodeValue(id));
        EXPECT_EQ(confirm.text, R"({"result":1})");
    }
    // Here the bare number also belongs to a job confirmed just above, and the reply is result 0.
    EXPECT_EQ(Send("setSuccessPrint", "&jobId=345").text, R"({"result":0})"); // no "id" in front
    // Only the raw job 5 is left, since it has no id that could be confirmed.
    EXPECT_EQ(Send("").text, "[5]");
    // Confirmed ids are stored as integers in the order of confirmation; the raw job's "42" is
    // recorded as 42.
    EXPECT_EQ(service.state().confirmedIds, (std::vector<int64_t>{345, -7, 42}));

    // Once set, the custom reply is returned for any confirmation, even for id1, which was never a
    // job.
    service.setConfirmReply(R"({"result":true})");
    EXPECT_EQ(Send("setSuccessPrint", "&jobId=id1").text, R"({"result":true})");
}

TEST_F(FakeServiceTest, PrintPageServesAPdfForAValidTokenOnly)
{
    httplib::Client client("127.0.0.1", service.port());
    // The token is built for customer 12 with the service's key. The refused list below changes
    // one input at a time.
    const std::string token = BuildInvoiceToken(12, 345, 678, 9, "kotulkotul");
    const auto pdf = client.Get(("/factors/print?token=" + token + "&typ=1").c_str());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    EXPECT_TRUE(pdf->body.starts_with("%PDF-1.4"));
    // The generated PDF names the second token argument, which shows that the token was decoded.
    EXPECT_NE(pdf->body.find("factorId 345"), std::string::npos);

    // Every variant is refused with 400: another customer, another key, typ 2, an empty token and
    // a token that cannot be parsed.
    const std::string refused[] = {
        "/factors/print?token=" + BuildInvoiceToken(13, 345, 678, 9, "kotulkotul") +
            "&typ=1", // other customer
        "/factors/print?token=" + BuildInvoiceToken(12, 345, 678, 9, "otherkey") + "&typ=1",
        "/factors/print?token=" + token + "&typ=2",
        "/factors/print?token=&typ=1",
        "/factors/print?token=XYZ&typ=1",
    };
    for (const std::string &target : refused) {
        const auto reply = client.Get(target.c_str());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << target;
    }
    // Only the one accepted request is counted as a download, keyed by 345.
    EXPECT_EQ(service.state().downloads, (std::map<int64_t, int>{{345, 1}}));
}

TEST_F(FakeServiceTest, FaultHitsOnlyTheNextRequestsOfItsKind)
{
    fake::Fault fault;
    fault.type = fake::FaultType::Status;
    fault.status = 500;
    fault.body = "boom";
    // count 2 means the fault hits the next two poll requests and then lapses.
    fault.count = 2;
    service.setFault(fake::RequestKind::Poll, fault);

    // A chkAuth request does not use up the poll fault's count.
    EXPECT_EQ(Send("chkAuth").status, 200); // another kind is not hit
    // The two faulted polls consume the count; the first is checked for its status and the second
    // for its body.
    EXPECT_EQ(Send("").status, 500);
    EXPECT_EQ(Send("").text, "boom");
    // The third poll is answered normally again.
    EXPECT_EQ(Send("").status, 200);
}

TEST_F(FakeServiceTest, GarbageIsNeitherJsonNorUtf8)
{
    fake::Fault fault;
    fault.type = fake::FaultType::Garbage;
    service.setFault(fake::RequestKind::Poll, fault);
    const HttpResponse reply = Send("");
    EXPECT_EQ(reply.status, 200);
    // The garbage reply fails to parse as JSON even after decoding. It contains the UTF-8 bytes of
    // U+FFFD, so the transport met invalid bytes and replaced them.
    EXPECT_EQ(ParseJsonReply(reply.text), nullptr);
    EXPECT_NE(reply.text.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(FakeServiceTest, ControlApiAddsJobsSetsFaultsAndReportsState)
{
    httplib::Client control = Control();
    // The posted array becomes the pending jobs verbatim, including a non-integer id and an
    // element that is not an object, as the poll at 151 shows.
    auto added =
        control.Post("/control/jobs", R"([{"id":1,"jobTyp":0},{"id":4.2},"text"])", "application/json");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 200);
    // A body that is not valid JSON is refused with 400.
    EXPECT_EQ(control.Post("/control/jobs", "[{", "application/json")->status, 400);

    EXPECT_EQ(Send("").text, R"([{"id":1,"jobTyp":0},{"id":4.2},"text"])");

    auto faulted = control.Post("/control/faults",
                                R"({"kind":"poll","type":"status","status":503,"body":"x","count":1})",
                                "application/json");
    ASSERT_TRUE(faulted);
    EXPECT_EQ(faulted->status, 200);
    // An unknown kind is refused with 400.
    EXPECT_EQ(control.Post("/control/faults", R"({"kind":"nope","type":"drop"})", "application/json")->status,
              400);
    // The 503 fault set through the control API, with count 1, hits this poll.
    EXPECT_EQ(Send("").status, 503);

    ASSERT_TRUE(control.Post("/control/faults", R"({"kind":"chkAuth","type":"drop"})", "application/json"));
    // Deleting by kind removes the chkAuth drop fault, so the chkAuth that follows is answered
    // normally.
    ASSERT_TRUE(control.Delete("/control/faults?kind=chkAuth"));
    EXPECT_EQ(Send("chkAuth").status, 200);

    // Replies are a map from request kind to reply text; here chkAuth's reply becomes a string
    // "1".
    ASSERT_TRUE(control.Post("/control/replies", R"({"chkAuth":"{\"result\":\"1\"}"})", "application/json"));
    EXPECT_EQ(Send("chkAuth").text, R"({"result":"1"})");

    Send("setSuccessPrint", "&jobId=id1");
    const auto state = control.Get("/control/state");
    ASSERT_TRUE(state);
    const auto parsed = ParseJsonReply(state->body);
    ASSERT_NE(parsed, nullptr);
    // Only agent requests are counted, and control calls are not: the two polls at 151 and 160,
    // the two chkAuth at 164 and 167, and the confirmation at 169 make 5.
    EXPECT_EQ(JsonInt64(parsed.get(), "requestCount"), 5);
    const JsonValue *pending = parsed->member("pendingJobs");
    ASSERT_NE(pending, nullptr);
    // Of the three jobs posted, only id 1 was confirmed, so {"id":4.2} and "text" remain pending.
    EXPECT_EQ(pending->elements().size(), 2u);
    const JsonValue *confirmed = parsed->member("confirmedIds");
    ASSERT_NE(confirmed, nullptr);
    ASSERT_EQ(confirmed->elements().size(), 1u);
    EXPECT_EQ(confirmed->elements()[0].text(), "1");

    // Deleting /control/jobs empties the pending list, so the next poll returns "[]".
    ASSERT_TRUE(control.Delete("/control/jobs"));
    EXPECT_EQ(Send("").text, "[]");
}

TEST_F(FakeServiceTest, WaitForRequestsGivesUpAtItsLimit)
{
    // No request has arrived yet, so the wait gives up after 50 ms and returns false.
    EXPECT_FALSE(service.waitForRequests(1, std::chrono::milliseconds(50)));
    (void)Send("");
    EXPECT_TRUE(service.waitForRequests(1, std::chrono::milliseconds(5000)));
}

} // namespace
} // namespace tulmo
