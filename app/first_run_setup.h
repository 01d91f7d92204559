// The first-run setup without its window: when it is offered, what the shop typed turned into the
// client's values (Persian and Arabic-Indic digits taken as ASCII), those values written into
// config.ini, and the token check run on a worker with its answer in Persian. Texts are UTF-8.
#pragma once

#include "app/client_config.h"
#include "protocol/handback_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tulmo {

// Why the setup window opens; None: start as usual.
enum class SetupCause { None, NewFile, DefaultToken, TokenRefused };

// At start, before any token check: a new default file or the placeholder token (a copy of the
// machine-wide file with a real token needs nothing).
[[nodiscard]] SetupCause SetupCauseAtStart(const ClientConfig &config);
// The window's first line: why it opened and what to do.
[[nodiscard]] std::string SetupCauseText(SetupCause cause);

// The three fields as typed.
struct SetupEntry {
    std::string tulmoId;
    std::string pcNumber;
    std::string clientToken;
};

// What the fields start with: the file's values, but no placeholder token to keep, and no
// customer id of a file that was written with the defaults just now.
[[nodiscard]] SetupEntry InitialSetupEntry(const ClientConfig &config);

struct SetupValues {
    int32_t tulmoId = 0;
    int32_t pcNumber = 0;
    std::string clientToken;
};

enum class SetupField { None, TulmoId, PcNumber, ClientToken };

// values when every field holds something the cloud can take; else the first field that doesn't
// and a Persian line saying why.
struct SetupCheck {
    std::optional<SetupValues> values;
    SetupField field = SetupField::None;
    std::string problem;
};

// Numbers: whole numbers from 1 to 2147483647 in any of the three kinds of digit, blanks around
// them ignored. The token: not empty, not the placeholder, no blanks, control characters or quotes
// inside (a quoted value reads back without its quotes), its digits made ASCII too.
[[nodiscard]] SetupCheck CheckSetupEntry(const SetupEntry &entry);

// base (endpoint, pass phrase and the rest of config.ini) with the shop's three values.
[[nodiscard]] ClientValues WithSetup(ClientValues base, const SetupValues &values);

// Writes the three keys into [Client] of config.ini with ASCII digits. A key that is there keeps
// its place among the file's lines, comments, encoding and line ends; a missing one is added at
// the section's end. Throws "Unable to write to <path>" when the file can't be written.
void SaveSetup(const std::string &configPath, const SetupValues &values);

struct TokenTestResult {
    enum class Outcome { Accepted, Refused, Unreachable };
    Outcome outcome = Outcome::Unreachable;
    std::string errorClass; // Unreachable: the error's class and message
    std::string message;
};

// A few Persian words for why the cloud could not be asked: the name not found, no connection, no
// answer in time, no secure connection, the service failing for now, or the network at large.
[[nodiscard]] std::string UnreachableReason(const std::string &errorClass, const std::string &message);
// The answer line of the window's test.
[[nodiscard]] std::string TokenTestText(const TokenTestResult &result);

// Runs the real token check on a worker of its own and hands the answer back to the main thread.
// One check at a time; a check under way when this goes is cancelled and joined.
class SetupTokenTest {
public:
    explicit SetupTokenTest(std::shared_ptr<HandBackQueue> queue);
    ~SetupTokenTest();
    SetupTokenTest(const SetupTokenTest &) = delete;
    SetupTokenTest &operator=(const SetupTokenTest &) = delete;

    // False, and nothing started, while a check is under way. done runs on the main thread.
    bool start(const ClientValues &client, std::function<void(const TokenTestResult &)> done);
    [[nodiscard]] bool running() const { return m_running; }

private:
    std::shared_ptr<HandBackQueue> m_queue;
    std::shared_ptr<SetupTokenTest *> m_self = std::make_shared<SetupTokenTest *>(this);
    bool m_running = false;
    std::jthread m_worker; // last: stopped and joined before the rest goes
};

} // namespace tulmo
