// The tray icon: a dot in the colour of the worst state, the state in one line as its tooltip,
// and a click that brings the window up.
#pragma once

#include "app/core/agent_status.h"

#include <QObject>

class QSystemTrayIcon;
class QWidget;

namespace tulmo {

class StatusTray final : public QObject {
    Q_OBJECT
public:
    // Shown at once where the desktop has a tray; a click shows and raises window.
    explicit StatusTray(QWidget *window);

    void showStatus(const StatusSnapshot &status);
    QSystemTrayIcon *icon() const { return m_icon; }

private:
    QWidget *m_window;
    QSystemTrayIcon *m_icon;
    int m_shownHealth = -1;
};

} // namespace tulmo
