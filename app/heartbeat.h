// A diagnostic pulse of the main thread for benchmarks: TULMO_HEARTBEAT_MS=<n> writes
// "heartbeat <monotonic ms>" to standard error every n ms, so the longest gap between two lines
// is the longest time the event loop was held up.
#pragma once

class QObject;

namespace tulmo {

// Starts the pulse (a timer owned by parent) when TULMO_HEARTBEAT_MS is a positive number.
void StartHeartbeatFromEnvironment(QObject *parent);

} // namespace tulmo
