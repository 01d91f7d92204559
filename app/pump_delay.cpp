#include "app/pump_delay.h"

#include "platform/tick_count.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace tulmo {

void PumpDelay(double ms)
{
    const uint32_t start = platform::TickCount();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const uint32_t elapsed = platform::TickCount() - start; // unsigned: right across a wrap
        if (!(static_cast<double>(elapsed) < ms))
            return;
        // Sleep until an event comes or the pause is over; the timer guarantees the wake-up.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(static_cast<int>(std::ceil(ms - elapsed)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace tulmo
