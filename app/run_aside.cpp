#include "app/run_aside.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <memory>
#include <thread>

namespace tulmo {

void RunAside(HandBackQueue &queue, const std::function<void()> &work)
{
    // Set by the worker's last hand-back, on the main thread: every line the work handed back
    // before it has run by then.
    const auto finished = std::make_shared<bool>(false);
    std::exception_ptr error;
    {
        const std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            queue.post([finished] { *finished = true; });
        });
        while (!*finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace tulmo
