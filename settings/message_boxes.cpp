#include "settings/message_boxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace tulmo {

namespace {

// What a title bar takes beside its text: the window's icon and its buttons.
constexpr int kTitleBarChromePx = 140;

// A box is only as wide as its text, and the system cuts the title to that ("TulmoPrinterServ"):
// an empty row as wide as the title keeps it whole.
void KeepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarChromePx;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int Show(QMessageBox::Icon icon, QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
         bool selectable = false)
{
    QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (selectable)
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KeepTitleWhole(box);
    return box.exec();
}

class RealMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget *parent, const QString &text) override
    {
        const OpenScope openScope;
        Show(QMessageBox::NoIcon, parent, text, QMessageBox::Ok);
    }
    bool askYesNo(QWidget *parent, const QString &text) override
    {
        const OpenScope openScope;
        return Show(QMessageBox::Information, parent, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    void showError(QWidget *parent, const QString &text) override
    {
        const OpenScope openScope;
        Show(QMessageBox::Critical, parent, text, QMessageBox::Ok);
    }
    void informSelectable(QWidget *parent, const QString &text) override
    {
        const OpenScope openScope;
        Show(QMessageBox::NoIcon, parent, text, QMessageBox::Ok, true);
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
