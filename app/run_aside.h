// Blocking work (an invoice download, the print tool, a confirmation request) run on a thread of
// its own while the main thread keeps processing its events: the window repaints, log lines
// handed back by other threads show, and the close question can be answered. Whatever those
// events start runs under the job gate's rules, as in the pause between printers.
#pragma once

#include "protocol/handback_queue.h"

#include <functional>

namespace tulmo {

// Returns once the work is done and every hand-back it queued (its log lines) has run, so lines
// keep their order; an error of the work is raised here.
void RunAside(HandBackQueue &queue, const std::function<void()> &work);

} // namespace tulmo
