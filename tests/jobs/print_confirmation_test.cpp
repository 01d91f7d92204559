// The print confirmation: what the service receives, when a job counts as confirmed, and what
// happens to its row.
#include "jobs/print_confirmation.h"
#include "platform/agent_error.h"
#include "protocol/print_confirmation_request.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_client.h"
#include "tools/fake_service/fake_service.h"

#include <gtest/gtest.h>

using namespace tulmo;

namespace {

// Each test gets a running fake service, a client pointed at it, a scratch store and a log that
// records lines.
class PrintConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.start();
        client = test::ClientFor(service.apiUrl());
    }
    void storeJob(int64_t id)
    {
        db.exec("insert into jobs(id,jStatus) values(" + std::to_string(id) + ",1)");
    }
    bool rowExists(int64_t id)
    {
        // True only for exactly one row, so a deleted row reads as false.
        return db.queryInt("select count(*) from jobs where id=" + std::to_string(id)) == 1;
    }

    // The lambda holds its own copy of values, so the client must be set up before this call for
    // changes to count.
    PrintConfirmation confirmationFor(const ClientValues &values)
    {
        return PrintConfirmation(db.store, log,
                                 [values](int64_t id) { return SendPrintConfirmation(values, id); });
    }

    fake::FakeService service;
    ClientValues client;
    test::TempStore db;
    test::RecordingLog log;
};

} // namespace

TEST_F(PrintConfirmationTest, RepliesTable)
{
    struct Case {
        int status;
        const char *body;
        bool accepted;
    };
    // Accepted: result 1, "1" or -1 with status 200. Rejected: true, 0, a missing or null result,
    // status 500, a non-object body or text that is not JSON.
    const Case cases[] = {
        {200, R"({"result":1})", true},     {200, R"({"result":"1"})", true}, {200, R"({"result":-1})", true},
        {200, R"({"result":true})", false}, {200, R"({"result":0})", false},  {200, "{}", false},
        {200, R"({"result":null})", false}, {500, R"({"result":1})", false},  {200, "[1]", false},
        {200, "not json", false},
    };
    int64_t id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh id for each case, starting at 101, keeps the row checks of one case apart from
        // the others.
        ++id;
        storeJob(id);
        fake::Fault fault;
        fault.status = c.status;
        fault.body = c.body;
        service.setFault(fake::RequestKind::Confirm, fault);
        PrintConfirmation confirmation = confirmationFor(client);
        EXPECT_EQ(confirmation.ReportPrintSuccess(id), c.accepted);
        // The row is deleted only when the reply is accepted.
        EXPECT_EQ(rowExists(id), !c.accepted);
        EXPECT_EQ(log.contains("success print " + std::to_string(id)), c.accepted);
    }
}

TEST_F(PrintConfirmationTest, JobIdsArriveWithTheirPrefix)
{
    PrintConfirmation confirmation = confirmationFor(client);
    storeJob(345);
    storeJob(-7);
    EXPECT_TRUE(confirmation.ReportPrintSuccess(345));
    EXPECT_TRUE(confirmation.ReportPrintSuccess(-7));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests share these fields, and only jobId differs.
    const std::string common = "pass=KmTrW8080*%2523%28456&token=test-client-token&tulmoId=12&pcId=1";
    // The id is sent with "id" in front, and a negative id keeps its minus sign, as in id-7.
    EXPECT_EQ(requests[0].body, "cmd=setSuccessPrint&" + common + "&jobId=id345");
    EXPECT_EQ(requests[1].body, "cmd=setSuccessPrint&" + common + "&jobId=id-7");
    EXPECT_FALSE(rowExists(345));
    EXPECT_FALSE(rowExists(-7));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"success print 345", "success print -7"}));
}

TEST_F(PrintConfirmationTest, NetworkFailureRaisesAndKeepsTheRow)
{
    storeJob(9);
    client.apiBaseUrl = service.apiUrl();
    // With the service stopped the request cannot connect, which must raise AgentError rather than
    // return false, and the row and the log stay untouched.
    service.stop();
    PrintConfirmation confirmation = confirmationFor(client);
    EXPECT_THROW(confirmation.ReportPrintSuccess(9), AgentError);
    EXPECT_TRUE(rowExists(9));
    EXPECT_TRUE(log.lines().empty());
}
