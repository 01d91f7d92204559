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

bool JobGate::busy() const
{
    return m_dispatchBusy || m_replyRunning;
}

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
    // A reply never runs inside another one: one waiting in the events a reply processes (the
    // confirmation of a job printed earlier runs aside) takes its turn afterwards.
    if (!m_waitingReply && !m_replyRunning && canTakeJobs()) {
        runReply(std::move(handle));
        return;
    }
    m_waitingReply = std::move(handle);
    stateChanged();
}

void JobGate::runReply(std::function<void()> handle)
{
    runFlagged(m_replyRunning, handle);
}

void JobGate::runFlagged(bool &flag, const std::function<void()> &work)
{
    // What waited for the work runs afterwards, also when the work ends by an error.
    try {
        const FlagScope scope(flag);
        work();
    } catch (...) {
        stateChanged();
        throw;
    }
    stateChanged();
}

void JobGate::requestSettings(std::function<void()> open)
{
    if (busy() || m_settingsOpen) {
        m_waitingSettings = std::move(open);
        return;
    }
    runFlagged(m_settingsOpen, open);
}

void JobGate::requestQuit(std::function<void()> quit)
{
    if (busy()) {
        m_waitingQuit = std::move(quit);
        return;
    }
    m_quitting = true;
    quit();
}

void JobGate::stateChanged()
{
    const bool anythingWaits = m_waitingQuit || m_waitingSettings || m_waitingReply;
    if (!anythingWaits || m_runPosted || busy())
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
    if (busy())
        return; // the end of the dispatch or reply posts this again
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
    runReply(std::move(handle));
}

} // namespace tulmo
