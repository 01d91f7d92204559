#include "app/status_panel.h"

#include "app/status_texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tulmo {

StatusPanel::StatusPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    setLayoutDirection(Qt::RightToLeft);
    setFrameShape(QFrame::StyledPanel);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 6, 10, 6);
    m_layout->setSpacing(3);
    m_service = makeRow(QStringLiteral("StatusService"));
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("StatusCounts"));
    m_counts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_layout->addWidget(m_service);
    m_layout->addWidget(m_counts);
}

QLabel *StatusPanel::makeRow(const QString &name)
{
    auto *row = new QLabel(this);
    row->setObjectName(name);
    row->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->setTextFormat(Qt::PlainText); // printer names are never markup
    return row;
}

void StatusPanel::setRow(QLabel *row, Health health, const QString &text)
{
    // The whole row in its colour with a bar at its start, so it reads at a glance from across
    // the counter; drawn, not a symbol character, which a font may lack.
    const QString color = HealthColor(health).name();
    row->setText(text);
    row->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border-right: 8px solid %1; padding-right: 6px; }").arg(color));
    row->setProperty("health", static_cast<int>(health));
}

void StatusPanel::showStatus(const StatusSnapshot &status)
{
    setRow(m_service, ServiceHealth(status), ServiceLine(status));
    while (m_printers.size() > static_cast<qsizetype>(status.printers.size()))
        delete m_printers.takeLast();
    while (m_printers.size() < static_cast<qsizetype>(status.printers.size())) {
        QLabel *row = makeRow(QStringLiteral("StatusPrinter%1").arg(m_printers.size()));
        m_layout->insertWidget(1 + static_cast<int>(m_printers.size()), row);
        m_printers.append(row);
    }
    for (size_t i = 0; i < status.printers.size(); ++i)
        setRow(m_printers[static_cast<qsizetype>(i)], PrinterHealth(status.printers[i]),
               PrinterLine(status.printers[i]));
    m_counts->setText(CountsLine(status));
}

} // namespace tulmo
