#include "app/status_panel.h"

#include "app/status_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tulmo {

namespace {

// Right-aligned whatever the direction, so the rows line up at the start of Persian text.
constexpr Qt::Alignment kRowAlignment = Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter;

} // namespace

StatusPanel::StatusPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    setLayoutDirection(Qt::RightToLeft);
    setFrameShape(QFrame::StyledPanel);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 6, 10, 6);
    m_layout->setSpacing(3);
    m_service = makeRow(QStringLiteral("StatusService"), 0);
    m_store = makeRow(QStringLiteral("StatusStore"), 1);
    m_store->parentWidget()->hide();
    m_printTool = makeRow(QStringLiteral("StatusPrintTool"), 2);
    m_printTool->setWordWrap(true);
    m_printTool->setTextInteractionFlags(Qt::TextSelectableByMouse); // the folder, to copy
    m_printToolFolder = new QPushButton(QStringLiteral("باز کردن پوشه"), m_printTool->parentWidget());
    m_printToolFolder->setObjectName(QStringLiteral("PrintToolFolderButton"));
    m_printToolFolder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_printTool->parentWidget()->layout()->addWidget(m_printToolFolder);
    connect(m_printToolFolder, &QPushButton::clicked, this,
            [this] { Q_EMIT printToolFolderRequested(m_printToolFolderPath); });
    m_printTool->parentWidget()->hide();
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("StatusCounts"));
    m_counts->setAlignment(kRowAlignment);
    m_layout->addWidget(m_counts);
}

QLabel *StatusPanel::makeRow(const QString &name, int at)
{
    // A coloured mark at the start of the row, then its words.
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *mark = new QFrame(row);
    mark->setObjectName(name + QStringLiteral("Mark"));
    mark->setFixedSize(12, 12);
    auto *text = new QLabel(row);
    text->setObjectName(name);
    text->setAlignment(kRowAlignment);
    text->setTextFormat(Qt::PlainText); // printer names are never markup
    line->addWidget(mark);
    line->addWidget(text, 1);
    m_layout->insertWidget(at, row);
    return text;
}

void StatusPanel::setRow(QLabel *row, Health health, const QString &text)
{
    const QString color = HealthColor(health).name();
    row->setText(text);
    row->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
    row->setProperty("health", static_cast<int>(health));
    if (auto *mark = row->parentWidget()->findChild<QFrame *>(row->objectName() + QStringLiteral("Mark")))
        mark->setStyleSheet(
            QStringLiteral("QFrame { background-color: %1; border-radius: 6px; }").arg(color));
}

void StatusPanel::showStatus(const StatusSnapshot &status)
{
    setRow(m_service, ServiceHealth(status), ServiceLine(status));
    // Shown only while the store can't save: a store that works needs no line of its own.
    setRow(m_store, Health::Bad, StoreLine(status.store));
    m_store->parentWidget()->setVisible(!status.store.saving);
    // Shown only while the print tool is missing: nothing prints until it is back.
    setRow(m_printTool, Health::Bad, PrintToolLine(status.printTool));
    m_printToolFolderPath = status.printTool.missing ? PrintToolFolder(status.printTool) : QString();
    m_printTool->parentWidget()->setVisible(status.printTool.missing);
    while (m_printers.size() > static_cast<qsizetype>(status.printers.size()))
        delete m_printers.takeLast()->parentWidget();
    // The service line first, then the store's, the print tool's, the printers in order, then
    // the counts.
    while (m_printers.size() < static_cast<qsizetype>(status.printers.size()))
        m_printers.append(makeRow(QStringLiteral("StatusPrinter%1").arg(m_printers.size()),
                                  3 + static_cast<int>(m_printers.size())));
    for (size_t i = 0; i < status.printers.size(); ++i)
        setRow(m_printers[static_cast<qsizetype>(i)], PrinterHealth(status.printers[i]),
               PrinterLine(status.printers[i]));
    m_counts->setText(CountsLine(status));
}

} // namespace tulmo
