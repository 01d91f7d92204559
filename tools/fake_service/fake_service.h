// A stand-in for the cloud service on 127.0.0.1: the endpoint /index.php (token check, poll,
// print confirmation), the invoice print page /factors/print, a /control/ API, a record of
// every request as received, and faults on demand. Tests run it in-process; the demo runs
// the tulmo_fake_service program built on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulmo::fake {

enum class RequestKind { ChkAuth, Poll, Confirm, PrintPage };

// "chkAuth", "poll", "confirm", "printPage"; FromName gives nullopt for anything else.
const char *KindName(RequestKind kind);
std::optional<RequestKind> KindFromName(const std::string &name);

enum class FaultType {
    Status,   // answer `status` with `body` (and `contentType`, if set)
    Delay,    // wait `delayMs`, then answer as usual
    Garbage,  // status 200 with a body that is not JSON (and holds bytes that are not UTF-8)
    Truncate, // announce the whole reply, send half of its body, then close the connection
    Drop,     // close the connection without any reply
};

const char *FaultTypeName(FaultType type);
std::optional<FaultType> FaultTypeFromName(const std::string &name);

struct Fault {
    FaultType type = FaultType::Status;
    int status = 500;
    std::string body;
    std::string contentType;
    int delayMs = 0;
    int count = -1; // requests of the kind still to be hit; -1 for all of them
};

// One pending job. `json` is the object as sent in the poll reply, exactly; `id` is the id a
// confirmation "id<n>" removes, when the object has one that reads as an integer.
struct PendingJob {
    std::optional<int64_t> id;
    std::string json;
};

// A well-formed job object; the members the agent reads.
struct Job {
    int64_t id = 0;
    int64_t jobTyp = 0;
    int64_t finId = 0;
    int64_t factorId = 0;
    std::string dateStamp = "1403/01/01";
    std::string timeStamp = "12:00:00";
    int64_t jStatus = 0;
    int64_t posBank = 0;
    int64_t posAmount = 0;
};
std::string JobJson(const Job &job);

struct RecordedRequest {
    int64_t seq = 0;
    std::string kind; // KindName, or "other" for requests the service does not know
    std::string method;
    std::string target;                                       // path and query as on the request line
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;                                         // raw bytes
    std::chrono::steady_clock::time_point received;           // when it was recorded
};

struct ServiceState {
    std::vector<PendingJob> pendingJobs;
    std::vector<int64_t> confirmedIds; // in order of confirmation, repeats kept
    std::map<int64_t, int> downloads;  // print-page downloads per factorId
    int64_t requestCount = 0;          // recorded requests (the control API is not counted)
    std::map<std::string, int64_t> kindCounts;
};

struct ServiceOptions {
    std::string pass = "KmTrW8080*#(456";
    std::string token = "test-client-token";
    int32_t tulmoId = 12;
    int32_t pcId = 1;
    std::string cipherKey = "kotulkotul";
    int64_t normalInterval = 5000;
    int64_t errorInterval = 10000;
    std::string recordPath;                  // empty: keep the record in memory only
    std::optional<std::string> chkAuthReply; // whole reply body of an accepted token check
    std::string confirmReply = R"({"result":1})";
    int invoicePages = 1; // pages of every invoice PDF
    // Both set: serve https with this PEM certificate chain and private key.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};

class FakeService {
public:
    explicit FakeService(ServiceOptions options = {});
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    // Binds 127.0.0.1 (port 0: one the system picks) and serves on a background thread.
    // Returns the port; throws std::runtime_error when it cannot bind.
    int start(int port = 0);
    void stop();
    int port() const;
    std::string baseUrl() const;      // http://127.0.0.1:<port> (https:// with a certificate)
    std::string apiUrl() const;       // .../index.php
    std::string printPageUrl() const; // .../factors/print

    void addJob(const Job &job);
    // One entry of the poll reply, its text kept as given (outer blanks aside), whatever JSON
    // value it is. Throws std::invalid_argument when the text is not one JSON value.
    void addRawJob(const std::string &json);
    void clearJobs();

    void setFault(RequestKind kind, Fault fault);
    void clearFault(RequestKind kind);
    void clearFaults();
    void setChkAuthReply(std::optional<std::string> body);
    void setConfirmReply(std::string body);

    ServiceState state() const;
    // Connections accepted, and those refused in the TLS handshake, since start.
    int64_t connections() const;
    int64_t failedHandshakes() const;
    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests have been recorded; false when the limit passed first.
    bool waitForRequests(int64_t count, std::chrono::milliseconds limit) const;

    // For the program: /control/shutdown and signals ask; the main thread waits, then stops.
    void requestShutdown();
    void waitForShutdownRequest();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One ordinary decoding of an application/x-www-form-urlencoded text ("+" is a space).
std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view form);
// The first-pass encoding of a value, as the service reads it after one form decoding.
std::string AgentValueForm(std::string_view value);

} // namespace tulmo::fake
