#include "app/error_box.h"

#include "settings/message_boxes.h"

#include <exception>

namespace tulmo {

QString ErrorBoxText(const std::string &message)
{
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

void RunGuarded(QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        MessageBoxes::current().showError(parent, ErrorBoxText(e.what()));
    } catch (...) {
        MessageBoxes::current().showError(parent, ErrorBoxText("Unknown error"));
    }
}

} // namespace tulmo
