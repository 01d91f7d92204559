#include "app/status_tray.h"

#include "app/status_texts.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tulmo {

namespace {

QIcon Dot(const QColor &color)
{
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

StatusTray::StatusTray(QWidget *window) : QObject(window), m_window(window), m_icon(new QSystemTrayIcon(this))
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

void StatusTray::showStatus(const StatusSnapshot &status)
{
    if (static_cast<int>(status.health) != m_shownHealth) {
        m_shownHealth = static_cast<int>(status.health);
        m_icon->setIcon(Dot(HealthColor(status.health)));
    }
    m_icon->setToolTip(OneLine(status));
}

} // namespace tulmo
