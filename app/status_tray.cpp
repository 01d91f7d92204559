/*
 * Builds the tray icon and its menu once. After that, showStatus keeps the dot, the tooltip and
 * the switch's caption in step with each snapshot. Menu actions only forward to TrayCommands,
 * apart from the two that first bring the window up. The commands object is captured by reference,
 * so it must outlive the tray.
 */
#include "app/status_tray.h"

#include "app/status_texts.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tulmo {

namespace {

QIcon Dot(const QColor &color)
{
    // A 26-pixel filled circle, inset 3 pixels in a transparent 32-pixel square, with a 2-pixel
    // outline darker than the fill.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(140), 2));
    painter.setBrush(color);
    painter.drawEllipse(3, 3, 26, 26);
    return QIcon(pixmap);
}

} // namespace

StatusTray::StatusTray(QWidget *window, TrayCommands &commands)
    : QObject(window), m_window(window), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu)
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Single and double clicks bring the window up; other activations, such as the
        // context-menu click, are left to the menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });

    // Right to left like the windows, whatever the desktop's own direction.
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_menu->setLayoutDirection(Qt::RightToLeft);
    m_menu->setFont(window->font());
    // Each action gets an object name so it can be found by name. Its triggered signal is
    // connected with this object as context, so no call arrives after the tray is gone.
    const auto add = [this](const char *name, const QString &text, auto slot) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("TrayShowWindow", QStringLiteral("نمایش پنجره"), [this] { showWindow(); });
    add("TrayPrintSettings", QStringLiteral("تنظیمات چاپ"), [this, &commands] {
        // The window comes up first, so the settings open over a visible window.
        showWindow();
        commands.openPrintSettingsFromTray();
    });
    // Kept so that showStatus can change its caption; it reads as the start caption until the
    // first status arrives.
    m_switch = add("TraySwitchService", QStringLiteral("شروع سرویس"),
                   [&commands] { commands.switchServiceFromTray(); });
    add("TraySupportFolder", QStringLiteral("پوشه گزارش پشتیبانی"),
        [&commands] { commands.openSupportFolderFromTray(); });
    m_menu->addSeparator();
    add("TrayExit", QStringLiteral("خروج"), [&commands] { commands.exitFromTray(); });
    m_icon->setContextMenu(m_menu);

    // Where there is no tray, the icon stays hidden, but the menu and its actions still exist.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

// The menu has no parent widget (a tray menu is a window of its own), so it goes here.
StatusTray::~StatusTray()
{
    delete m_menu;
}

void StatusTray::showWindow()
{
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void StatusTray::showStatus(const StatusSnapshot &status)
{
    // The dot is redrawn only when the health's value differs from the one last drawn; the tooltip
    // and caption are set on every call.
    if (static_cast<int>(status.health) != m_shownHealth) {
        m_shownHealth = static_cast<int>(status.health);
        m_icon->setIcon(Dot(HealthColor(status.health)));
    }
    m_icon->setToolTip(OneLine(status));
    // The switch's caption: what a click would do, as on the window's button.
    m_switch->setText(status.serviceOn ? QStringLiteral("توقف سرویس") : QStringLiteral("شروع سرویس"));
}

} // namespace tulmo
