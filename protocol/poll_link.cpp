/*
 * Runs each poll on its own std::jthread and prunes finished threads at each start. The service
 * poll is sent through the shared agent request with default timeouts.
 */
#include "protocol/poll_link.h"

#include "protocol/agent_request.h"
#include "protocol/transport_timeouts.h"

namespace tulmo {

void ThreadPollWorkers::start(std::function<void(std::stop_token)> work)
{
    // Only threads whose work has returned are dropped; a dropped jthread is joined as it is
    // destroyed.
    m_workers.remove_if([](const Worker &worker) { return worker.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([work = std::move(work), done](std::stop_token stop) {
        work(stop);
        done->store(true);
    });
    m_workers.push_back(Worker{std::move(thread), std::move(done)});
}

HttpResponse ServicePollTransport::poll(const ClientValues &client, std::stop_token stop)
{
    return PostAgentRequest(client.apiBaseUrl, PollTemplate(client), client.clientToken, {}, stop);
}

} // namespace tulmo
