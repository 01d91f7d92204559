// The activity log: lines gated by showLog, appended to the log control on the main thread.
// Lines written on other threads travel through the hand-back queue, so they keep their order
// with everything else the main thread does. Every line is clipped (ClipLogLine) before it goes
// anywhere, so the window and the support log get the same text.
#pragma once

#include "platform/log_sink.h"
#include "protocol/handback_queue.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tulmo {

class ActivityLog final : public LogSink {
public:
    using AppendFn = std::function<void(const std::string &)>;

    // Created on the main thread. append writes one line to the log control.
    ActivityLog(std::shared_ptr<HandBackQueue> queue, AppendFn append);

    void setShowLog(bool on) { m_showLog = on; }
    // Also given every line, shown or not (the support log); main thread. Set before any worker
    // exists.
    void setRecord(AppendFn record) { m_record = std::move(record); }
    bool showLog() const { return m_showLog; }

    void addLog(const std::string &line) override;
    void appendDirect(const std::string &line) override;

private:
    std::shared_ptr<HandBackQueue> m_queue;
    AppendFn m_append;
    AppendFn m_record;
    std::thread::id m_mainThread;
    bool m_showLog = false; // written once at start-up, before any worker exists
};

} // namespace tulmo
