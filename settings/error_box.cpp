/*
 * Shows errors that escape in a message box, or routes them to a settable fallback while any box
 * is open. RunGuarded turns whatever work throws into that path.
 */
#include "settings/error_box.h"
#include "settings/message_boxes.h"

#include <stdexcept>

namespace tulmo {

namespace {

std::function<void(const QString &)> &errorFallback()
{
    static std::function<void(const QString &)> fallback;
    return fallback;
}

} // namespace

QString ErrorBoxText(const QString &message)
{
    // Only the last character's code counts: "Disk full" gets a stop, "Done!" stays as it is ('!'
    // is below '.'), and "Wait:" becomes "Wait:.".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void SetErrorFallback(std::function<void(const QString &text)> fallback)
{
    errorFallback() = std::move(fallback);
}

void ShowErrorBox(QWidget *parent, const std::exception &error)
{
    const QString text = ErrorBoxText(QString::fromUtf8(error.what()));
    // An error that recurs at every poll must not open a box inside the open one, for hours.
    if (MessageBoxes::openBoxes() > 0) {
        if (errorFallback())
            errorFallback()(text);
        return;
    }
    MessageBoxes::current().showError(parent, text);
}

void RunGuarded(QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ShowErrorBox(parent, e);
    } catch (...) {
        // An exception not derived from std::exception is shown as "Unknown error.".
        ShowErrorBox(parent, std::runtime_error("Unknown error"));
    }
}

} // namespace tulmo
