/*
 * Wires the confirmation, print dispatch, intake and poll cycle together and gates polled jobs:
 * the intake gets one only while the store is open, the settings window is closed and no dispatch
 * is running. Lifting any of these blocks calls resumeDeferred, so replies held back meanwhile are
 * taken up.
 */
#include "app/agent_core.h"

namespace tulmo {

AgentCore::AgentCore(Deps deps)
    : m_confirmation(client, deps.store, deps.log),
      m_dispatch(client, deps.store, deps.log, std::move(deps.print), std::move(deps.pump),
                 [this](int64_t id) { return m_intake.confirm(id); }),
      m_intake(
          deps.store, m_dispatch, deps.log,
          [this](int64_t id) { return m_confirmation.ReportPrintSuccess(id); },
          [this] { return m_poll.pollsStarted(); }),
      m_poll(client, intervals, deps.timer, deps.queue, deps.log,
             PollCycle::Hooks{
                 std::move(deps.serviceOn),
                 [this] { return m_storeOpen && !m_settingsOpen && !m_dispatch.busy(); },
                 [this](const JsonValue &job, uint64_t pollNumber) { m_intake.runSrvTask(job, pollNumber); }})
{
    // A busy dispatch blocks the gate, so its end resumes held replies before the window's own
    // hook runs.
    m_dispatch.onFinished = [this] {
        m_poll.resumeDeferred();
        if (onDispatchFinished)
            onDispatchFinished();
    };
}

void AgentCore::setSettingsOpen(bool open)
{
    m_settingsOpen = open;
    if (!open)
        m_poll.resumeDeferred();
}

void AgentCore::setStoreOpen()
{
    m_storeOpen = true;
    m_poll.resumeDeferred();
}

} // namespace tulmo
