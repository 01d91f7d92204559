// The tray icon: a dot in the colour of the worst state, the state in one line as its tooltip,
// a click that brings the window up, and a menu of what the window's buttons do.
#pragma once

#include "app/core/agent_status.h"

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tulmo {

// What the tray's menu asks of the main window.
class TrayCommands {
public:
    virtual ~TrayCommands() = default;
    virtual void openPrintSettingsFromTray() = 0;
    virtual void switchServiceFromTray() = 0;
    virtual void openSupportFolderFromTray() = 0;
    // Asks the close question, as the window's close box does.
    virtual void exitFromTray() = 0;
};

class StatusTray final : public QObject {
    Q_OBJECT
public:
    // Shown at once where the desktop has a tray; a click shows and raises window.
    StatusTray(QWidget *window, TrayCommands &commands);
    ~StatusTray() override;

    void showStatus(const StatusSnapshot &status);
    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }

private:
    void showWindow();

    QWidget *m_window;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QAction *m_switch = nullptr;
    int m_shownHealth = -1;
};

} // namespace tulmo
