// The poll timer over QTimer, with the timer semantics the poll cycle relies on: an interval of
// 0 never fires; setting the same interval or enabling an enabled timer changes nothing; a
// different interval on an enabled timer restarts its countdown.
#pragma once

#include "protocol/poll_timer.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace tulmo {

class QtPollTimer final : public QObject, public PollTimer {
    Q_OBJECT
public:
    explicit QtPollTimer(QObject *parent = nullptr);

    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    void setInterval(uint32_t ms) override;
    uint32_t interval() const override { return m_interval; }

    // Runs on each tick.
    std::function<void()> onTimer;

    QTimer &timer() { return m_timer; }

private:
    void restart();

    QTimer m_timer;
    bool m_enabled = false;
    uint32_t m_interval = 5000;
};

} // namespace tulmo
