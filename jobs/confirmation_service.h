// The seam between a job's steps and the service: the confirmation of a printed job. Called on
// the step runner's worker, never on the main thread.
#pragma once

#include <cstdint>

namespace tulmo {

class ConfirmationService {
public:
    virtual ~ConfirmationService() = default;
    // True when the service accepted the confirmation; a failed request throws.
    [[nodiscard]] virtual bool sendPrintConfirmation(int64_t jobId) = 0;
};

} // namespace tulmo
