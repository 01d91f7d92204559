#include "app/poll_timer_qt.h"

#include <climits>

namespace tulmo {

QtPollTimer::QtPollTimer(QObject *parent) : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("TimerPoll"));
    m_timer.setSingleShot(false);
    // A coarse timer may fire up to 5 % early or late to line up with other wake-ups: a poll
    // would start before its interval after the reply's hand-backs was over, or add that much.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (onTimer)
            onTimer();
    });
}

void QtPollTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void QtPollTimer::setInterval(uint32_t ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        restart();
}

void QtPollTimer::restart()
{
    m_timer.stop();
    if (m_enabled && m_interval > 0) {
        // QTimer counts in int milliseconds; longer intervals wait about 24.8 days.
        m_timer.start(static_cast<int>(m_interval > INT_MAX ? INT_MAX : m_interval));
    }
}

} // namespace tulmo
