/*
 * Builds the setup dialog from Deps and ties its buttons to the shared setup rules. Test and Save
 * both pass the three fields through checkedValues first; a problem shows in red and focuses its
 * field. Test merges the values into the base client values and starts the SetupTokenTest worker,
 * and the button stays off until tested runs on the main thread. Save writes config.ini and closes
 * only on success. Cancel, Escape and the close box go through reject.
 */
#include "app/first_run_window.h"

#include "settings/persian_font.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tulmo {

namespace {

// Every setup text is UTF-8, and fromStdString reads UTF-8, so Persian texts arrive intact.
QString Text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The object name lets each field be found by name; the text is what the field starts with.
QLineEdit *Field(const char *name, const std::string &text, QWidget *parent)
{
    auto *edit = new QLineEdit(Text(text), parent);
    edit->setObjectName(QLatin1String(name));
    // Ids and tokens are Latin text, read left to right whatever the window's direction.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignLeft);
    return edit;
}

} // namespace

FirstRunWindow::FirstRunWindow(Deps deps, QWidget *parent)
    : QDialog(parent), m_deps(std::move(deps)), m_test(m_deps.queue)
{
    setObjectName(QStringLiteral("FirstRunWindow"));
    setWindowTitle(QStringLiteral("راه‌اندازی Tulmo"));
    // The whole window runs right to left; the path label and the three fields switch themselves
    // back to left to right.
    setLayoutDirection(Qt::RightToLeft);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(WithPersianGlyphs(font));
    setMinimumWidth(460);

    auto *layout = new QVBoxLayout(this);
    auto *cause = new QLabel(Text(SetupCauseText(m_deps.cause)), this);
    cause->setObjectName(QStringLiteral("CauseLabel"));
    cause->setWordWrap(true);
    layout->addWidget(cause);
    auto *where = new QLabel(QStringLiteral("فایل تنظیمات:"), this);
    layout->addWidget(where);
    auto *path = new QLabel(Text(m_deps.configPath), this);
    path->setObjectName(QStringLiteral("ConfigPathLabel"));
    // The path is Latin text like the fields and can be selected with the mouse, so it can be
    // copied.
    path->setLayoutDirection(Qt::LeftToRight);
    path->setAlignment(Qt::AlignLeft);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    layout->addWidget(path);

    auto *form = new QFormLayout;
    m_tulmoId = Field("TulmoIdEdit", m_deps.entry.tulmoId, this);
    m_pcNumber = Field("PcNumberEdit", m_deps.entry.pcNumber, this);
    m_token = Field("ClientTokenEdit", m_deps.entry.clientToken, this);
    // The token starts hidden; the check box switches the echo mode both ways.
    m_token->setEchoMode(QLineEdit::Password);
    m_showToken = new QCheckBox(QStringLiteral("نمایش توکن"), this);
    m_showToken->setObjectName(QStringLiteral("ShowTokenCheck"));
    connect(m_showToken, &QCheckBox::toggled, this,
            [this](bool shown) { m_token->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    auto *tokenRow = new QHBoxLayout;
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(m_showToken);
    form->addRow(QStringLiteral("Tulmo آیدی"), m_tulmoId);
    form->addRow(QStringLiteral("شماره کلاینت"), m_pcNumber);
    form->addRow(QStringLiteral("توکن کلاینت"), tokenRow);
    layout->addLayout(form);

    m_answer = new QLabel(this);
    m_answer->setObjectName(QStringLiteral("AnswerLabel"));
    m_answer->setWordWrap(true);
    // The label keeps two lines' height even while empty, so a wrapped answer fits in the room
    // already there.
    m_answer->setMinimumHeight(m_answer->fontMetrics().height() * 2);
    layout->addWidget(m_answer);

    auto *buttons = new QHBoxLayout;
    m_testButton = new QPushButton(QStringLiteral("آزمایش اتصال"), this);
    m_testButton->setObjectName(QStringLiteral("TestButton"));
    auto *save = new QPushButton(QStringLiteral("ذخیره و شروع"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    // As the default button, Save is what Enter in a field presses, going through the same checks.
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(m_testButton);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_testButton, &QPushButton::clicked, this, [this] { testClicked(); });
    connect(save, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void FirstRunWindow::reject()
{
    // Hidden before QDialog::reject and cancelled, so the window is off screen when receivers of
    // cancelled act; saveClicked keeps the same order.
    hide();
    QDialog::reject();
    Q_EMIT cancelled();
}

std::optional<SetupValues> FirstRunWindow::checkedValues()
{
    // The fields go across exactly as typed; trimming, digit conversion and range checks all
    // happen in CheckSetupEntry.
    const SetupCheck check = CheckSetupEntry(
        {m_tulmoId->text().toStdString(), m_pcNumber->text().toStdString(), m_token->text().toStdString()});
    if (check.values)
        return check.values;
    showAnswer(check.problem, false);
    // A problem naming no particular field, or naming the token, lands on the token field.
    QLineEdit *field = check.field == SetupField::TulmoId    ? m_tulmoId
                       : check.field == SetupField::PcNumber ? m_pcNumber
                                                             : m_token;
    field->setFocus();
    // With the bad value selected, typing replaces it.
    field->selectAll();
    return std::nullopt;
}

void FirstRunWindow::testClicked()
{
    const std::optional<SetupValues> values = checkedValues();
    // Nothing changes when the entry fails its check or a test is already running, since start
    // then returns false. The button is disabled only for a test that really started, so tested is
    // the one place that enables it again.
    if (!values || !m_test.start(WithSetup(m_deps.base, *values),
                                 [this](const TokenTestResult &result) { tested(result); }))
        return;
    m_testButton->setEnabled(false);
    showAnswer("در حال آزمایش…", true);
}

void FirstRunWindow::tested(const TokenTestResult &result)
{
    m_testButton->setEnabled(true);
    // Green only for Accepted; refused and unreachable answers show in red.
    showAnswer(TokenTestText(result), result.outcome == TokenTestResult::Outcome::Accepted);
}

void FirstRunWindow::saveClicked()
{
    const std::optional<SetupValues> values = checkedValues();
    if (!values)
        return;
    try {
        // SaveSetup throws when the file can't be written; its message follows the Persian prefix,
        // and the window stays open.
        SaveSetup(m_deps.configPath, *values);
    } catch (const std::exception &e) {
        showAnswer(std::string("فایل تنظیمات نوشته نشد: ") + e.what(), false);
        return;
    }
    // Reached only after a successful write.
    hide();
    QDialog::accept();
    Q_EMIT saved();
}

void FirstRunWindow::showAnswer(const std::string &text, bool good)
{
    m_answer->setText(Text(text));
    // good picks green, otherwise red.
    m_answer->setStyleSheet(good ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #c62828;"));
}

} // namespace tulmo
