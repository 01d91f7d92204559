// The stand-in service itself: routes, the authentication rule of the endpoint, jobs, faults,
// the request record and the control API.
#include "fake_service.h"

#include "connection_stream.h"
#include "fault_option.h"
#include "invoice_pdf.h"
#include "json_text.h"
#include "token/invoice_token.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tulmo::fake {

namespace {

constexpr const char *kJsonType = "application/json; charset=utf-8";
// Not JSON, and not even UTF-8: the agent must neither crash nor take it for a reply.
constexpr std::string_view kGarbageBody = "<html><body>502 Bad Gateway \xFF\xFE\xC3</body></html>";

// Exact, case-sensitive match; the first occurrence wins. Nullopt means the field is absent, which
// differs from present but empty.
std::optional<std::string> FirstField(const std::vector<std::pair<std::string, std::string>> &fields,
                                      std::string_view name)
{
    for (const auto &[key, value] : fields) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Strips only spaces and tabs from both ends, as around a header value after its colon.
std::string Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The request as it arrived: request line, headers in order, raw body.
RecordedRequest Capture(const httplib::Request &req)
{
    RecordedRequest record;
    record.method = req.method;
    record.target = req.target;
    const ConnectionContext *context = CurrentConnection();
    // Without a connection context, the record falls back to httplib's parsed headers, whose order
    // and spelling are httplib's, not the wire's.
    if (context == nullptr) {
        for (const auto &[name, value] : req.headers) {
            record.headers.emplace_back(name, value);
        }
        record.body = req.body;
        return record;
    }
    // Parses the raw bytes again so header order, name case and duplicates stay exactly as they
    // were sent.
    const std::string &raw = context->received;
    const size_t headEnd = raw.find("\r\n\r\n");
    // When no blank line was received, headEnd is npos and everything read counts as head.
    const std::string_view head = std::string_view(raw).substr(0, headEnd);
    size_t lineStart = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineStart);
    const size_t space1 = requestLine.find(' ');
    // rfind keeps a target with spaces whole: in "GET /a b HTTP/1.1" the target is "/a b". With
    // fewer than two spaces, space2 is not past space1 and httplib's method and target stay.
    const size_t space2 = requestLine.rfind(' ');
    if (space1 != std::string_view::npos && space2 > space1) {
        record.method = std::string(requestLine.substr(0, space1));
        record.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
    }
    // Each pass skips the CRLF that ended the previous line; the last line runs to the end of head
    // because lineEnd is npos and substr clamps.
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const size_t lineEnd = head.find("\r\n", lineStart);
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        // A line without a colon is skipped, not recorded.
        if (colon != std::string_view::npos) {
            record.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        lineStart = lineEnd;
    }
    // The body is every byte after the blank line as received, not httplib's decoded body;
    // httplib's body is used only when no blank line was seen.
    record.body = headEnd == std::string::npos ? req.body : raw.substr(headEnd + 4);
    return record;
}

// Case-insensitive lookup in the recorded headers; the first match wins, and an absent header
// gives an empty string.
std::string HeaderValue(const RecordedRequest &record, std::string_view name)
{
    for (const auto &[key, value] : record.headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

} // namespace

// State shared by all handler threads and the control methods, all of it guarded by mutex; changed
// is signalled on each new record, on stop and on a shutdown request.
struct FakeService::Impl {
    explicit Impl(ServiceOptions opts) : options(std::move(opts))
    {
        // An empty recordPath means no file; otherwise the file is emptied here, and a failure to
        // open it throws from the constructor.
        if (!options.recordPath.empty()) {
            recordFile.open(options.recordPath, std::ios::binary | std::ios::trunc);
            if (!recordFile) {
                throw std::runtime_error("cannot write the record file " + options.recordPath);
            }
        }
    }

    ServiceOptions options;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<PendingJob> pending;
    std::vector<int64_t> confirmed;
    std::map<int64_t, int> downloads;
    std::map<RequestKind, Fault> faults;
    std::vector<RecordedRequest> records;
    std::map<std::string, int64_t> kindCounts;
    std::ofstream recordFile;
    bool stopping = false;
    bool shutdownRequested = false;

    std::unique_ptr<OneShotServer> server;
    std::thread listener;
    std::atomic<bool> listenerDone{false};
    int port = 0;

    // Captures outside the lock, then numbers, writes and stores the entry under it, so seq starts
    // at 1 and follows the order of records. Waiters in waitForRequests are woken.
    void record(const httplib::Request &req, const std::string &kind)
    {
        RecordedRequest entry = Capture(req);
        entry.kind = kind;
        entry.received = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        entry.seq = static_cast<int64_t>(records.size()) + 1;
        if (recordFile.is_open()) {
            recordFile << RecordJson(entry) << '\n';
            // Flushed per entry, so each request reaches the file as soon as it is recorded.
            recordFile.flush();
        }
        ++kindCounts[kind];
        records.push_back(std::move(entry));
        changed.notify_all();
    }

    // Returns a copy of the fault. A positive count is a number of uses: each call spends one, and
    // the fault is removed when it reaches zero. A count of zero or less never runs out.
    std::optional<Fault> takeFault(RequestKind kind)
    {
        std::lock_guard lock(mutex);
        const auto it = faults.find(kind);
        if (it == faults.end()) {
            return std::nullopt;
        }
        Fault fault = it->second;
        if (it->second.count > 0 && --it->second.count == 0) {
            faults.erase(it);
        }
        return fault;
    }

    // Waits, but gives way at once when the service stops.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns true once stopping is set, so pause is false when stop
        // cuts it short and true after the full wait.
        return !changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Applies a fault of this kind, if one is set. True when the fault is the whole answer;
    // `truncate` asks the caller to cut the usual answer short.
    bool applyFault(RequestKind kind, httplib::Response &res, bool &truncate)
    {
        // A use is spent even when the fault only delays or truncates.
        const std::optional<Fault> fault = takeFault(kind);
        if (!fault) {
            return false;
        }
        ConnectionContext *context = CurrentConnection();
        switch (fault->type) {
        case FaultType::Drop:
            // Without a connection context the drop can't happen, but the handler still returns
            // without building its usual answer.
            if (context != nullptr) {
                context->drop = true;
            }
            return true;
        case FaultType::Delay:
            if (!pause(fault->delayMs) && context != nullptr) {
                context->drop = true; // stopping: nobody waits for this answer any more
                return true;
            }
            // A delay that runs its full time lets the usual answer follow.
            return false;
        case FaultType::Status: {
            res.status = fault->status;
            // An explicit contentType wins; otherwise the print page gets HTML and the API gets
            // JSON.
            const std::string type = !fault->contentType.empty()      ? fault->contentType
                                     : kind == RequestKind::PrintPage ? "text/html; charset=utf-8"
                                                                      : kJsonType;
            res.set_content(fault->body, type.c_str());
            return true;
        }
        case FaultType::Garbage:
            res.status = 200;
            // Status 200, so only the body shows that the reply is bad.
            res.set_content(fault->body.empty() ? std::string(kGarbageBody) : fault->body,
                            fault->contentType.empty() ? "text/html" : fault->contentType.c_str());
            return true;
        case FaultType::Truncate:
            // The usual answer is still built; the handler then calls cutShort on it.
            truncate = true;
            return false;
        }
        return false;
    }

    static void cutShort(const httplib::Response &res)
    {
        if (ConnectionContext *context = CurrentConnection()) {
            // Integer division: a 1001-byte body sends 500 bytes, and a 1-byte body sends none.
            context->bodyBytesToSend = res.body.size() / 2;
        }
    }

    // The first occurrence of each of the four fields must equal the agent's encoding of the
    // configured value, and X-Agent-Token must equal the token unencoded.
    bool authorised(const std::vector<std::pair<std::string, std::string>> &fields,
                    const httplib::Request &req) const
    {
        // After one form decoding the service sees the agent's first-pass encoding of each value.
        const std::pair<const char *, std::string> expected[] = {
            {"pass", AgentValueForm(options.pass)},
            {"token", AgentValueForm(options.token)},
            {"tulmoId", AgentValueForm(std::to_string(options.tulmoId))},
            {"pcId", AgentValueForm(std::to_string(options.pcId))},
        };
        for (const auto &[name, value] : expected) {
            if (FirstField(fields, name) != value) {
                return false;
            }
        }
        // With a context, the header comes from the raw record, matched case-insensitively, first
        // occurrence as sent.
        const ConnectionContext *context = CurrentConnection();
        const std::string header = context != nullptr ? HeaderValue(Capture(req), "X-Agent-Token")
                                                      : req.get_header_value("X-Agent-Token");
        return header == options.token;
    }

    std::string chkAuthReply() const
    {
        std::lock_guard lock(mutex);
        // An override replaces the built reply verbatim; otherwise the reply is result 1 with the
        // configured intervals.
        if (options.chkAuthReply) {
            return *options.chkAuthReply;
        }
        return R"({"result":1,"normalInterval":)" + std::to_string(options.normalInterval) +
               R"(,"errorInterval":)" + std::to_string(options.errorInterval) + "}";
    }

    std::string pollReply() const
    {
        std::lock_guard lock(mutex);
        // Joins each pending job's stored JSON, in order, into an array; no jobs gives [].
        std::string reply = "[";
        for (size_t i = 0; i < pending.size(); ++i) {
            reply += (i == 0 ? "" : ",") + pending[i].json;
        }
        return reply + "]";
    }

    std::optional<std::string> confirm(const std::string &jobField)
    {
        // The field must be "id" followed by a whole number, so "id42" confirms 42. Anything else
        // gives nullopt, and the caller answers result 0.
        if (!jobField.starts_with("id")) {
            return std::nullopt;
        }
        const std::optional<int64_t> id = ParseWholeInt(std::string_view(jobField).substr(2));
        if (!id) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex);
        // Every confirmation is kept, even for an id that was not pending or was confirmed before.
        confirmed.push_back(*id);
        // Removes every pending entry with this id; entries without an id never match.
        std::erase_if(pending, [&](const PendingJob &job) { return job.id == id; });
        return options.confirmReply;
    }

    void handleIndex(const httplib::Request &req, httplib::Response &res)
    {
        const auto fields = DecodeForm(req.body);
        const std::optional<std::string> cmd = FirstField(fields, "cmd");
        std::optional<RequestKind> kind;
        // A body without cmd counts as a poll.
        if (!cmd) {
            kind = RequestKind::Poll;
        } else if (*cmd == "chkAuth") {
            kind = RequestKind::ChkAuth;
        } else if (*cmd == "setSuccessPrint") {
            kind = RequestKind::Confirm;
        }
        // Recorded before any fault or authorisation check, so dropped, refused and unknown
        // requests all appear in the record.
        record(req, kind ? KindName(*kind) : "other");
        if (!kind) {
            res.status = 400;
            res.set_content(R"({"result":0,"error":"unknown cmd"})", kJsonType);
            return;
        }
        bool truncate = false;
        // Faults come before authorisation, so a fault answers even a request with wrong
        // credentials.
        if (applyFault(*kind, res, truncate)) {
            return;
        }
        const bool allowed = authorised(fields, req);
        if (*kind == RequestKind::ChkAuth) {
            // A refused chkAuth still gets status 200 with result 0, while the other commands
            // answer 403.
            res.set_content(allowed ? chkAuthReply() : R"({"result":0})", kJsonType);
        } else if (!allowed) {
            res.status = 403;
            res.set_content(R"({"result":0,"error":"forbidden"})", kJsonType);
        } else if (*kind == RequestKind::Poll) {
            res.set_content(pollReply(), kJsonType);
        } else {
            const auto reply = confirm(FirstField(fields, "jobId").value_or(""));
            res.set_content(reply.value_or(R"({"result":0})"), kJsonType);
        }
        // Truncation applies to whichever reply was set, the 403 and result 0 replies included.
        if (truncate) {
            cutShort(res);
        }
    }

    void handlePrintPage(const httplib::Request &req, httplib::Response &res)
    {
        record(req, KindName(RequestKind::PrintPage));
        bool truncate = false;
        if (applyFault(RequestKind::PrintPage, res, truncate)) {
            return;
        }
        // The token must decrypt to five underscore-separated whole numbers, tulmoId first and 1
        // second, and typ must be 1; anything else gives 400.
        std::vector<int64_t> ids;
        try {
            const std::string plain = ReadInvoiceToken(req.get_param_value("token"), options.cipherKey);
            size_t start = 0;
            while (true) {
                const size_t sep = plain.find('_', start);
                // For the last part, sep is npos, so sep - start is huge and substr takes the rest
                // of the text.
                const auto value = ParseWholeInt(std::string_view(plain).substr(start, sep - start));
                // A part that ParseWholeInt rejects empties ids, so the size check below fails.
                if (!value) {
                    ids.clear();
                    break;
                }
                ids.push_back(*value);
                if (sep == std::string::npos) {
                    break;
                }
                start = sep + 1;
            }
        } catch (const std::exception &) {
            // A token that fails to decrypt is treated like a malformed one.
            ids.clear();
        }
        if (ids.size() != 5 || ids[0] != options.tulmoId || ids[1] != 1 ||
            req.get_param_value("typ") != "1") {
            res.status = 400;
            res.set_content("bad invoice token", "text/plain");
            return;
        }
        {
            std::lock_guard lock(mutex);
            // Counts downloads per third number, the one printed as factorId.
            ++downloads[ids[2]];
        }
        res.set_content(InvoicePdf({"Tulmo invoice", "tulmoId " + std::to_string(ids[0]),
                                    "factorId " + std::to_string(ids[2]), "finId " + std::to_string(ids[3]),
                                    "reportId " + std::to_string(ids[4])},
                                   options.invoicePages),
                        "application/pdf");
        if (truncate) {
            cutShort(res);
        }
    }

    void addEntries(const std::string &text)
    {
        // Parsing happens before the lock is taken; if SplitJsonEntries throws, nothing is added
        // and the guarded route answers 400.
        std::vector<PendingJob> added;
        for (std::string &json : SplitJsonEntries(text)) {
            // An entry without an id is still served in polls, but no confirm can remove it.
            added.push_back(PendingJob{EntryId(json), std::move(json)});
        }
        std::lock_guard lock(mutex);
        pending.insert(pending.end(), added.begin(), added.end());
    }

    ServiceState snapshot() const
    {
        std::lock_guard lock(mutex);
        // Copies everything under one lock so the counts agree with each other.
        return ServiceState{pending, confirmed, downloads, static_cast<int64_t>(records.size()), kindCounts};
    }

    void routes()
    {
        // Turns any std::exception thrown by a control handler into a 400 carrying its message.
        const auto guarded = [](auto body) {
            return [body](const httplib::Request &req, httplib::Response &res) {
                try {
                    body(req, res);
                } catch (const std::exception &error) {
                    res.status = 400;
                    res.set_content(std::string(R"({"ok":false,"error":")") + error.what() + "\"}",
                                    kJsonType);
                }
            };
        };
        const auto ok = [](httplib::Response &res) { res.set_content(R"({"ok":true})", kJsonType); };

        server->Post("/index.php",
                     [this](const httplib::Request &req, httplib::Response &res) { handleIndex(req, res); });
        server->Get("/factors/print", [this](const httplib::Request &req, httplib::Response &res) {
            handlePrintPage(req, res);
        });

        // Control routes are never recorded and never meet faults, unlike the agent-facing routes
        // above.
        server->Get("/control/state", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(StateJson(snapshot()), kJsonType);
        });
        server->Get("/control/requests", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            std::string text = "[";
            for (size_t i = 0; i < records.size(); ++i) {
                text += (i == 0 ? "" : ",") + RecordJson(records[i]);
            }
            res.set_content(text + "]", kJsonType);
        });
        server->Post("/control/jobs",
                     guarded([this, ok](const httplib::Request &req, httplib::Response &res) {
                         addEntries(req.body);
                         ok(res);
                     }));
        server->Delete("/control/jobs", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            pending.clear();
            ok(res);
        });
        server->Post("/control/faults",
                     guarded([this, ok](const httplib::Request &req, httplib::Response &res) {
                         // Posting again for the same kind replaces the earlier fault, its
                         // remaining count included.
                         auto [kind, fault] = ParseFaultJson(req.body);
                         std::lock_guard lock(mutex);
                         faults[kind] = fault;
                         ok(res);
                     }));
        server->Delete("/control/faults",
                       guarded([this, ok](const httplib::Request &req, httplib::Response &res) {
                           // With no kind parameter every fault is cleared; a name that is not a
                           // known kind is refused with 400.
                           const std::string name = req.get_param_value("kind");
                           std::optional<RequestKind> kind = KindFromName(name);
                           if (!name.empty() && !kind) {
                               throw std::invalid_argument("unknown request kind: " + name);
                           }
                           std::lock_guard lock(mutex);
                           if (kind) {
                               faults.erase(*kind);
                           } else {
                               faults.clear();
                           }
                           ok(res);
                       }));
        server->Post("/control/replies",
                     guarded([this, ok](const httplib::Request &req, httplib::Response &res) {
                         rapidjson::Document document;
                         document.Parse(req.body.c_str());
                         if (document.HasParseError() || !document.IsObject()) {
                             throw std::invalid_argument("replies are a JSON object");
                         }
                         std::lock_guard lock(mutex);
                         // HasMember and [], not FindMember: comparing rapidjson's member
                         // iterators is ambiguous in C++20.
                         if (document.HasMember("chkAuth")) {
                             const rapidjson::Value &value = document["chkAuth"];
                             // A non-string value such as null clears the override and brings back
                             // the reply built from the intervals.
                             options.chkAuthReply =
                                 value.IsString() ? std::optional<std::string>(value.GetString()) : std::nullopt;
                         }
                         if (document.HasMember("confirm")) {
                             const rapidjson::Value &value = document["confirm"];
                             if (!value.IsString()) {
                                 throw std::invalid_argument("confirm must be text");
                             }
                             options.confirmReply = value.GetString();
                         }
                         ok(res);
                     }));
        server->Post("/control/shutdown", [this, ok](const httplib::Request &, httplib::Response &res) {
            // Only the response content is set here; the waiter woken below may start stopping the
            // service while this reply is still being written.
            ok(res);
            std::lock_guard lock(mutex);
            shutdownRequested = true;
            changed.notify_all();
        });

        // Registered after every real route, so these catch-all patterns only get requests that
        // nothing earlier matched.
        const auto unknown = [this](const httplib::Request &req, httplib::Response &res) {
            record(req, "other");
            res.status = 404;
            res.set_content("not found", "text/plain");
        };
        server->Get(".*", unknown);
        server->Post(".*", unknown);
        // httplib refuses form bodies over 8 KiB itself, before any route runs; record those too.
        server->set_error_handler([this](const httplib::Request &req, httplib::Response &res) {
            // Only 413 is recorded here, so requests a route already recorded, such as a 400 or
            // 404, are not recorded twice.
            if (res.status == 413) {
                record(req, "other");
            }
        });
    }
};

FakeService::FakeService(ServiceOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

FakeService::~FakeService()
{
    // Joins the listener thread before Impl is destroyed, because that thread holds a raw pointer
    // to it.
    stop();
}

int FakeService::start(int port)
{
    // A fresh server is built for each start; on any failure below it is dropped, so start can be
    // tried again.
    if (m_impl->server) {
        throw std::runtime_error("the service is already running");
    }
    m_impl->server = std::make_unique<OneShotServer>();
    // Raises httplib's payload limit to 64 MiB for request bodies.
    m_impl->server->set_payload_max_length(64 * 1024 * 1024);
    // Either file alone turns TLS on; useTls then throws if the pair can't be loaded.
    if (!m_impl->options.tlsCertificateFile.empty() || !m_impl->options.tlsKeyFile.empty()) {
        try {
            m_impl->server->useTls(m_impl->options.tlsCertificateFile, m_impl->options.tlsKeyFile);
        } catch (...) {
            m_impl->server.reset();
            throw;
        }
    }
    m_impl->routes();
    // Port 0 asks for any free port on the loopback address.
    if (port == 0) {
        port = m_impl->server->bind_to_any_port("127.0.0.1");
    } else if (!m_impl->server->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    // Both failure paths end with a port of zero or less.
    if (port <= 0) {
        m_impl->server.reset();
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_impl->port = port;
    m_impl->listenerDone = false;
    // The thread captures the raw Impl pointer, so stop has to join it before Impl goes away.
    m_impl->listener = std::thread([impl = m_impl.get()] {
        impl->server->listen_after_bind();
        impl->listenerDone = true;
    });
    // stop() only takes effect once the accept loop runs, so do not return before it does.
    while (!m_impl->server->is_running() && !m_impl->listenerDone) {
        std::this_thread::yield();
    }
    return port;
}

void FakeService::stop()
{
    if (!m_impl->server) {
        return;
    }
    {
        // Wakes handlers paused in a Delay fault, which then drop their connection instead of
        // waiting out the delay.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        m_impl->changed.notify_all();
    }
    m_impl->server->stop();
    if (m_impl->listener.joinable()) {
        m_impl->listener.join();
    }
    m_impl->server.reset();
    std::lock_guard lock(m_impl->mutex);
    // Cleared after the join, so delays run in full again after a later start.
    m_impl->stopping = false;
}

int FakeService::port() const
{
    return m_impl->port;
}

std::string FakeService::baseUrl() const
{
    // The scheme follows whether a certificate file is configured.
    const bool tls = !m_impl->options.tlsCertificateFile.empty();
    return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_impl->port);
}

int64_t FakeService::connections() const
{
    // The counters belong to the server, so they read 0 while stopped and start again from 0 with
    // each start.
    return m_impl->server ? m_impl->server->connections() : 0;
}

int64_t FakeService::failedHandshakes() const
{
    return m_impl->server ? m_impl->server->failedHandshakes() : 0;
}

std::string FakeService::apiUrl() const
{
    return baseUrl() + "/index.php";
}

std::string FakeService::printPageUrl() const
{
    return baseUrl() + "/factors/print";
}

void FakeService::addJob(const Job &job)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending.push_back(PendingJob{job.id, JobJson(job)});
}

void FakeService::addRawJob(const std::string &json)
{
    (void)SplitJsonEntries(json); // only to refuse text that is not one JSON value
    const size_t first = json.find_first_not_of(" \t\r\n");
    const size_t last = json.find_last_not_of(" \t\r\n");
    std::string entry = json.substr(first, last - first + 1);
    std::optional<int64_t> id = EntryId(entry);
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending.push_back(PendingJob{id, std::move(entry)});
}

void FakeService::clearJobs()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending.clear();
}

void FakeService::setFault(RequestKind kind, Fault fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[kind] = std::move(fault);
}

void FakeService::clearFault(RequestKind kind)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.erase(kind);
}

void FakeService::clearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void FakeService::setChkAuthReply(std::optional<std::string> body)
{
    std::lock_guard lock(m_impl->mutex);
    // Nullopt brings back the reply built from the configured intervals.
    m_impl->options.chkAuthReply = std::move(body);
}

void FakeService::setConfirmReply(std::string body)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->options.confirmReply = std::move(body);
}

ServiceState FakeService::state() const
{
    return m_impl->snapshot();
}

std::vector<RecordedRequest> FakeService::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, so the caller can go through it while requests keep arriving.
    return m_impl->records;
}

bool FakeService::waitForRequests(int64_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_impl->mutex);
    // True once at least count requests have been recorded in total since construction, not since
    // this call; false on timeout.
    return m_impl->changed.wait_for(lock, limit,
                                    [&] { return static_cast<int64_t>(m_impl->records.size()) >= count; });
}

void FakeService::requestShutdown()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->shutdownRequested = true;
    m_impl->changed.notify_all();
}

void FakeService::waitForShutdownRequest()
{
    std::unique_lock lock(m_impl->mutex);
    // Returns after requestShutdown or POST /control/shutdown; the flag is never cleared, so later
    // calls return at once.
    m_impl->changed.wait(lock, [this] { return m_impl->shutdownRequested; });
}

} // namespace tulmo::fake
