// The status panel above the log: one line for the service and the cloud, one for the job store
// while it can't save, one row per printer with its colour, and the counts. Shows what it is
// given; knows nothing of the agent.
#pragma once

#include "app/core/agent_status.h"

#include <QFrame>
#include <QList>

class QLabel;
class QVBoxLayout;

namespace tulmo {

class StatusPanel final : public QFrame {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    void showStatus(const StatusSnapshot &status);

private:
    QLabel *makeRow(const QString &name, int at);
    static void setRow(QLabel *row, Health health, const QString &text);

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_service = nullptr;
    QLabel *m_store = nullptr;
    QList<QLabel *> m_printers;
    QLabel *m_counts = nullptr;
};

} // namespace tulmo
