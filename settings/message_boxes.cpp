#include "settings/message_boxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <vector>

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

class RealMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget *parent, const QString &text) override
    {
        show(QMessageBox::NoIcon, parent, text, QMessageBox::Ok);
    }
    bool askYesNo(QWidget *parent, const QString &text) override
    {
        return show(QMessageBox::Information, parent, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    void showError(QWidget *parent, const QString &text) override
    {
        show(QMessageBox::Critical, parent, text, QMessageBox::Ok);
    }
    void informSelectable(QWidget *parent, const QString &text) override
    {
        show(QMessageBox::NoIcon, parent, text, QMessageBox::Ok, true);
    }

private:
    // While the program ends, the answer of a dismissed box, without showing it.
    static int show(QMessageBox::Icon icon, QWidget *parent, const QString &text,
                    QMessageBox::StandardButtons buttons, bool selectable = false)
    {
        const QMessageBox::StandardButton dismissed =
            buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
        if (ending())
            return dismissed;
        QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
        box.setObjectName(QStringLiteral("MessageBox"));
        if (selectable)
            box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        KeepTitleWhole(box);
        const OpenScope open([&box, dismissed] { box.done(dismissed); });
        return box.exec();
    }
};

RealMessageBoxes g_real;
MessageBoxes *g_current = &g_real;
int g_openBoxes = 0;
bool g_ending = false;
// The boxes open now that can be closed, innermost last.
std::vector<const std::function<void()> *> g_closers;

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

void MessageBoxes::setEnding(bool ending)
{
    g_ending = ending;
    if (!ending)
        return;
    // Innermost first: each close ends that box's own event loop once this hand-back returns.
    const std::vector<const std::function<void()> *> open = g_closers;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (**it)();
}

bool MessageBoxes::ending()
{
    return g_ending;
}

MessageBoxes::OpenScope::OpenScope()
{
    ++g_openBoxes;
}

MessageBoxes::OpenScope::OpenScope(std::function<void()> close) : m_close(std::move(close))
{
    ++g_openBoxes;
    g_closers.push_back(&m_close);
}

MessageBoxes::OpenScope::~OpenScope()
{
    --g_openBoxes;
    if (m_close)
        std::erase(g_closers, &m_close);
}

} // namespace tulmo
