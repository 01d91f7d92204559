// The first-run setup window: the shop's Tulmo id, client number and token, a test of the token
// against the cloud and a save that writes config.ini. Right to left, in Persian. The rules are
// FirstRunSetup's (app/first_run_setup.h); this only shows them.
#pragma once

#include "app/first_run_setup.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tulmo {

class FirstRunWindow final : public QDialog {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<HandBackQueue> queue;
        ClientValues base;      // config.ini's other values: where the test asks
        std::string configPath; // where save writes, and shown so it can be found
        SetupCause cause = SetupCause::DefaultToken;
        SetupEntry entry; // what the fields start with
    };

    explicit FirstRunWindow(Deps deps, QWidget *parent = nullptr);

    // Cancel, Escape and the title bar's close button.
    void reject() override;

Q_SIGNALS:
    // config.ini now holds the values; the window closes.
    void saved();
    void cancelled();

private:
    void testClicked();
    void saveClicked();
    void tested(const TokenTestResult &result);
    // The fields' values, or nothing with the problem shown and its field focused.
    std::optional<SetupValues> checkedValues();
    void showAnswer(const std::string &text, bool good);

    Deps m_deps;
    QLineEdit *m_tulmoId = nullptr;
    QLineEdit *m_pcNumber = nullptr;
    QLineEdit *m_token = nullptr;
    QCheckBox *m_showToken = nullptr;
    QPushButton *m_testButton = nullptr;
    QLabel *m_answer = nullptr;
    SetupTokenTest m_test; // last: a check under way is cancelled before the widgets go
};

} // namespace tulmo
