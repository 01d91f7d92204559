// What a poll needs from the outside world, as two seams: the thread its request waits on and the
// cloud service that answers it. In the program each poll has a thread of its own and goes out
// through libcurl (ThreadPollWorkers, ServicePollTransport); the simulation of the agent's nights
// runs both on its own seeded scheduler.
#pragma once

#include "protocol/client_values.h"
#include "protocol/http_transport.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

namespace tulmo {

class PollWorkers {
public:
    virtual ~PollWorkers() = default;
    // Runs work aside and returns at once. The work reaches the main thread only through the
    // hand-back queue; the stop token asks it to end early when its owner goes.
    virtual void start(std::function<void(std::stop_token)> work) = 0;
};

class PollTransport {
public:
    virtual ~PollTransport() = default;
    // The service's reply to a poll, whatever its status; throws when no reply could be had.
    // Called on a poll worker.
    [[nodiscard]] virtual HttpResponse poll(const ClientValues &client, std::stop_token stop) = 0;
};

// What a poll cycle is given; null: a thread per poll, and the service of the client values.
struct PollLinks {
    PollWorkers *workers = nullptr;
    PollTransport *transport = nullptr;
};

// A short-lived thread per poll. When this goes, requests under way are cancelled and their
// threads joined (within about a second).
class ThreadPollWorkers final : public PollWorkers {
public:
    ThreadPollWorkers() = default;
    ThreadPollWorkers(const ThreadPollWorkers &) = delete;
    ThreadPollWorkers &operator=(const ThreadPollWorkers &) = delete;
    void start(std::function<void(std::stop_token)> work) override;

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_workers;
};

// The poll request of the service in the client values, through the one HTTP entry point.
class ServicePollTransport final : public PollTransport {
public:
    [[nodiscard]] HttpResponse poll(const ClientValues &client, std::stop_token stop) override;
};

} // namespace tulmo
