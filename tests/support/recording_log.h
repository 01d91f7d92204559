// A log that keeps every line, and a poll timer that only remembers what it was told.
#pragma once

#include "platform/log_sink.h"
#include "protocol/poll_timer.h"

#include <mutex>
#include <string>
#include <vector>

namespace tulmo::test {

class RecordingLog final : public LogSink {
public:
    void addLog(const std::string &line) override;
    void appendDirect(const std::string &line) override;
    std::vector<std::string> lines() const;
    bool contains(const std::string &line) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class FakeTimer final : public PollTimer {
public:
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    void setInterval(uint32_t ms) override { m_interval = ms; }
    uint32_t interval() const override { return m_interval; }

private:
    bool m_enabled = false;
    uint32_t m_interval = 5000;
};

} // namespace tulmo::test
