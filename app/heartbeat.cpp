/*
 * Starts a precise timer on parent, when TULMO_HEARTBEAT_MS asks for one, and prints the steady
 * clock in milliseconds to standard error at each tick.
 */
#include "app/heartbeat.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tulmo {

void StartHeartbeatFromEnvironment(QObject *parent)
{
    const char *value = std::getenv("TULMO_HEARTBEAT_MS");
    // No pulse when the variable is unset, not a number (strtol gives 0), zero, negative or over a
    // minute. For example, "250" gives a tick every 250 ms.
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    if (ms <= 0 || ms > 60000)
        return;
    auto *timer = new QTimer(parent);
    timer->setTimerType(Qt::PreciseTimer);
    // steady_clock is CLOCK_MONOTONIC here, the clock a reader's own monotonic time uses too.
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        std::fprintf(stderr, "heartbeat %lld\n", static_cast<long long>(now.count()));
        // Flushed after each line, so every timestamp reaches the reader as it is taken.
        std::fflush(stderr);
    });
    timer->start(static_cast<int>(ms));
}

} // namespace tulmo
