// Who may touch the job store right now, and what waits until it may. The store's two shared
// statements are used by one job at a time: a dispatch pauses and processes events half-way
// through a job, so everything those events could start (another reply's jobs, the printer
// settings window, the end of the program) is held here and run once the dispatch has returned.
#pragma once

#include "protocol/handback_queue.h"

#include <functional>
#include <memory>

namespace tulmo {

class JobGate {
public:
    explicit JobGate(std::shared_ptr<HandBackQueue> queue);
    JobGate(const JobGate &) = delete;
    JobGate &operator=(const JobGate &) = delete;

    // Jobs may be taken now: the store is open, no dispatch runs, the printer settings window is
    // neither open nor waiting to open, and the program is not waiting to end.
    [[nodiscard]] bool canTakeJobs() const;
    [[nodiscard]] bool dispatchBusy() const { return m_dispatchBusy; }
    [[nodiscard]] bool settingsOpen() const { return m_settingsOpen; }
    [[nodiscard]] bool replyWaiting() const { return static_cast<bool>(m_waitingReply); }

    void storeOpened();

    // Held for the length of one dispatch. A second dispatch while one runs is an error.
    class DispatchScope {
    public:
        explicit DispatchScope(JobGate &gate);
        ~DispatchScope();
        DispatchScope(const DispatchScope &) = delete;
        DispatchScope &operator=(const DispatchScope &) = delete;

    private:
        JobGate &m_gate;
    };

    // A reply's jobs: run now when jobs may be taken, otherwise later. Only the newest waiting
    // reply is kept: each listing holds every job still pending, so a newer one replaces an
    // older one, and a printer that fails for an hour leaves no backlog behind.
    void takeReply(std::function<void()> handle);

    // Opens the printer settings window now when no dispatch or reply runs, otherwise once it has
    // returned. While open() runs, no job is taken.
    void requestSettings(std::function<void()> open);

    // Ends the program now when no dispatch or reply runs, otherwise once it has returned; no job
    // is taken from then on.
    void requestQuit(std::function<void()> quit);

private:
    // A dispatch or a reply's handling is under way.
    [[nodiscard]] bool busy() const;
    void runReply(std::function<void()> handle);
    void runFlagged(bool &flag, const std::function<void()> &work);
    void stateChanged();
    void runWaiting();

    std::shared_ptr<HandBackQueue> m_queue;
    // Work that waits is posted back as a hand-back of its own, never run inside the caller,
    // which is usually still inside a reply's handling.
    std::shared_ptr<JobGate *> m_self = std::make_shared<JobGate *>(this);

    bool m_storeOpen = false;
    bool m_dispatchBusy = false;
    bool m_replyRunning = false;
    bool m_settingsOpen = false;
    bool m_runPosted = false;
    bool m_quitting = false;
    std::function<void()> m_waitingQuit;
    std::function<void()> m_waitingSettings;
    std::function<void()> m_waitingReply;
};

} // namespace tulmo
