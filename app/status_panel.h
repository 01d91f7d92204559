// The status panel above the log: one line for the service and the cloud, one for the job store
// while it can't save, one for the print tool while it is missing (with a button to its folder),
// one row per printer with its colour, and the counts. Shows what it is
// given; knows nothing of the agent.
#pragma once

#include "app/core/agent_status.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tulmo {

class StatusPanel final : public QFrame {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    void showStatus(const StatusSnapshot &status);

Q_SIGNALS:
    // The print tool's folder button was pressed; folder as shown on the line.
    void printToolFolderRequested(const QString &folder);

private:
    QLabel *makeRow(const QString &name, int at);
    static void setRow(QLabel *row, Health health, const QString &text);

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_service = nullptr;
    QLabel *m_store = nullptr;
    QLabel *m_printTool = nullptr;
    QPushButton *m_printToolFolder = nullptr;
    QString m_printToolFolderPath;
    QList<QLabel *> m_printers;
    QLabel *m_counts = nullptr;
};

} // namespace tulmo
