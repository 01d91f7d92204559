#include "jobs/job_gate.h"

#include "platform/agent_error.h"

namespace tulmo {

namespace {

// Sets a flag for the length of a scope, on every way out of it.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

JobGate::JobGate(std::shared_ptr<HandBackQueue> queue) : m_queue(std::move(queue)) {}

bool JobGate::canTakeJobs() const
{
    return m_storeOpen && !m_dispatchBusy && !m_settingsOpen && !m_waitingSettings && !m_waitingQuit &&
           !m_quitting;
}

void JobGate::storeOpened()
{
    m_storeOpen = true;
    stateChanged();
}

JobGate::DispatchScope::DispatchScope(JobGate &gate) : m_gate(gate)
{
    if (m_gate.m_dispatchBusy)
        throw AgentError("EInvalidOperation", "A print dispatch is already running");
    m_gate.m_dispatchBusy = true;
}

JobGate::DispatchScope::~DispatchScope()
{
    m_gate.m_dispatchBusy = false;
    m_gate.stateChanged();
}

void JobGate::takeReply(std::function<void()> handle)
{
    if (!m_waitingReply && canTakeJobs()) {
        handle();
        return;
    }
    m_waitingReply = std::move(handle);
    stateChanged();
}

void JobGate::requestSettings(std::function<void()> open)
{
    if (m_dispatchBusy || m_settingsOpen) {
        m_waitingSettings = std::move(open);
        return;
    }
    {
        FlagScope settings(m_settingsOpen);
        open();
    }
    stateChanged();
}

void JobGate::requestQuit(std::function<void()> quit)
{
    if (m_dispatchBusy) {
        m_waitingQuit = std::move(quit);
        return;
    }
    m_quitting = true;
    quit();
}

void JobGate::stateChanged()
{
    const bool anythingWaits = m_waitingQuit || m_waitingSettings || m_waitingReply;
    if (!anythingWaits || m_runPosted || m_dispatchBusy)
        return;
    m_runPosted = true;
    m_queue->post([weak = std::weak_ptr<JobGate *>(m_self)] {
        if (const auto self = weak.lock())
            (*self)->runWaiting();
    });
}

void JobGate::runWaiting()
{
    m_runPosted = false;
    if (m_dispatchBusy)
        return; // the dispatch's end posts this again
    if (m_waitingQuit) {
        auto quit = std::move(m_waitingQuit);
        m_waitingQuit = nullptr;
        m_quitting = true;
        quit();
        return;
    }
    if (m_quitting)
        return;
    if (m_waitingSettings) {
        auto open = std::move(m_waitingSettings);
        m_waitingSettings = nullptr;
        requestSettings(std::move(open));
        return;
    }
    if (!m_waitingReply || !canTakeJobs())
        return;
    auto handle = std::move(m_waitingReply);
    m_waitingReply = nullptr;
    handle();
}

} // namespace tulmo
