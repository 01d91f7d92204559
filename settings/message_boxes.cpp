#include "settings/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace tulmo {

namespace {

class RealMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
        const OpenScope openScope;
        box.exec();
    }
    bool askYesNo(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        const OpenScope openScope;
        return box.exec() == QMessageBox::Yes;
    }
    void showError(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                        parent);
        const OpenScope openScope;
        box.exec();
    }
};

RealMessageBoxes g_real;
MessageBoxes *g_current = &g_real;
int g_openBoxes = 0;

} // namespace

MessageBoxes &MessageBoxes::current()
{
    return *g_current;
}

void MessageBoxes::setCurrent(MessageBoxes *boxes)
{
    g_current = boxes ? boxes : &g_real;
}

int MessageBoxes::openBoxes()
{
    return g_openBoxes;
}

MessageBoxes::OpenScope::OpenScope()
{
    ++g_openBoxes;
}

MessageBoxes::OpenScope::~OpenScope()
{
    --g_openBoxes;
}

} // namespace tulmo
