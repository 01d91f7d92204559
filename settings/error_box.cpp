#include "settings/error_box.h"
#include "settings/message_boxes.h"

namespace tulmo {

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorBox(QWidget *parent, const std::exception &error)
{
    MessageBoxes::current().showError(parent, errorBoxText(QString::fromUtf8(error.what())));
}

} // namespace tulmo
