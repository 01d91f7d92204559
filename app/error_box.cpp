/*
 * Runs work and turns any exception into an error box; a non-standard exception shows as "Unknown
 * error".
 */
#include "app/error_box.h"

#include "settings/error_box.h"

#include <exception>
#include <stdexcept>

namespace tulmo {

void RunGuarded(QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        showErrorBox(parent, e);
    } catch (...) {
        showErrorBox(parent, std::runtime_error("Unknown error"));
    }
}

} // namespace tulmo
