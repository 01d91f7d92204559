// The print confirmation as the service sees it: one setSuccessPrint request and whether the
// service accepted it. Safe on any thread; what an accepted confirmation changes in the store is
// the job code's business.
#pragma once

#include "protocol/client_values.h"

#include <cstdint>

namespace tulmo {

// True when the service answered status 200 with an object whose "result" reads as a number
// other than 0 (negative ones included). A failed request throws.
[[nodiscard]] bool SendPrintConfirmation(const ClientValues &client, int64_t jobId);

} // namespace tulmo
