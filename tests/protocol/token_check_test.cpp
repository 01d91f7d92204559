// The start-up token check against the stand-in service: acceptance, intervals, refusals.
#include "platform/agent_error.h"
#include "protocol/token_check.h"
#include "tests/support/test_client.h"
#include "tools/fake_service/fake_service.h"

#include <gtest/gtest.h>

using namespace tulmo;

namespace {

// One reply and its expected result. An interval of -1 means the check did not write that field.
struct Case {
    const char *name;
    int status;
    const char *body;
    bool accepted;
    int64_t normal;
    int64_t error;
};

// The rows show the rules. result must be a nonzero integer, as a number or as text; true and 0
// are refused. Missing intervals are stored as 0. A fraction or exponent interval (1.5, 2e3) is
// stored as 60000 and 5000 instead. An array, non-JSON text, 401 and 404 all refuse and leave the
// intervals untouched.
const Case kCases[] = {
    {"intervals", 200, R"({"result":1,"normalInterval":30000,"errorInterval":10000})", true, 30000, 10000},
    {"no intervals", 200, R"({"result":1})", true, 0, 0},
    {"result true is refused", 200, R"({"result":true,"normalInterval":1})", false, -1, -1},
    {"result as text", 200, R"({"result":"1","normalInterval":"30000","errorInterval":7})", true, 30000, 7},
    {"fraction interval", 200, R"({"result":1,"normalInterval":1.5,"errorInterval":2e3})", true, 60000, 5000},
    {"negative result accepted", 200, R"({"result":-1,"normalInterval":100,"errorInterval":200})", true, 100,
     200},
    {"result 0", 200, R"({"result":0,"normalInterval":100})", false, -1, -1},
    {"array", 200, R"([{"result":1}])", false, -1, -1},
    {"not json", 200, "<html>", false, -1, -1},
    {"status 401", 401, R"({"result":1,"normalInterval":100})", false, -1, -1},
    {"status 404", 404, R"({"result":1,"normalInterval":100})", false, -1, -1},
};

} // namespace

TEST(TokenCheck, RepliesTable)
{
    fake::FakeService service;
    service.start();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fake::Fault fault;
        fault.type = fake::FaultType::Status;
        fault.status = c.status;
        fault.body = c.body;
        service.setFault(fake::RequestKind::ChkAuth, fault);
        // -1 is a value no case expects after a write, so an untouched field shows up as -1.
        PollIntervals intervals{-1, -1};
        EXPECT_EQ(CheckClientToken(test::ClientFor(service.apiUrl()), intervals), c.accepted);
        EXPECT_EQ(intervals.normal, c.normal);
        EXPECT_EQ(intervals.error, c.error);
    }
}

// A busy or failing service neither accepts nor refuses: the check raises, as a lost connection
// does, so start-up asks again later instead of ending.
TEST(TokenCheck, BusyOrFailingServiceRaisesAndKeepsIntervals)
{
    fake::FakeService service;
    service.start();
    // 429 and the 5xx codes here all raise, naming the status in the message.
    for (const int status : {429, 500, 502, 503, 504, 599}) {
        SCOPED_TRACE(status);
        fake::Fault fault;
        fault.type = fake::FaultType::Status;
        fault.status = status;
        fault.body = R"({"result":1,"normalInterval":100})";
        service.setFault(fake::RequestKind::ChkAuth, fault);
        PollIntervals intervals{-1, -1};
        try {
            (void)CheckClientToken(test::ClientFor(service.apiUrl()), intervals);
            ADD_FAILURE() << "no error raised";
        } catch (const AgentError &e) {
            EXPECT_NE(std::string(e.what()).find("HTTP status " + std::to_string(status)), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(intervals.normal, -1);
        EXPECT_EQ(intervals.error, -1);
    }
}

TEST(TokenCheck, SendsTheExactBody)
{
    fake::FakeService service;
    service.start();
    PollIntervals intervals;
    ASSERT_TRUE(CheckClientToken(test::ClientFor(service.apiUrl()), intervals));
    EXPECT_EQ(intervals.normal, 5000);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The same encoded fields as a poll body, with "cmd=chkAuth" first.
    EXPECT_EQ(requests[0].body,
              "cmd=chkAuth&pass=KmTrW8080*%2523%28456&token=test-client-token&tulmoId=12&pcId=1");
}

TEST(TokenCheck, FractionalResultRaises)
{
    fake::FakeService service;
    service.start();
    // 1.0 is not an integer literal, so reading result raises instead of refusing.
    service.setChkAuthReply(R"({"result":1.0})");
    PollIntervals intervals;
    EXPECT_THROW((void)CheckClientToken(test::ClientFor(service.apiUrl()), intervals), AgentError);
}

TEST(TokenCheck, UnreachableServiceRaisesAndKeepsIntervals)
{
    fake::FakeService service;
    service.start();
    // The client is built while the service is running, so it holds a real address that then stops
    // answering.
    ClientValues client = test::ClientFor(service.apiUrl());
    service.stop();
    PollIntervals intervals;
    EXPECT_THROW((void)CheckClientToken(client, intervals), AgentError);
    // The default 0 values are left as they were when the check raises.
    EXPECT_EQ(intervals.normal, 0);
    EXPECT_EQ(intervals.error, 0);
}
