// Message boxes for the window tests: each one is recorded instead of shown, and a question gets
// the answer the test set.
#pragma once

#include "settings/message_boxes.h"

#include <QStringList>

namespace tulmo::test {

class ScriptedBoxes final : public MessageBoxes {
public:
    void inform(QWidget *, const QString &text) override { informed << text; }
    bool askYesNo(QWidget *, const QString &text) override
    {
        asked << text;
        return answer;
    }
    void showError(QWidget *, const QString &text) override { errors << text; }
    void informSelectable(QWidget *, const QString &text) override { selectable << text; }

    QStringList informed, asked, errors, selectable;
    bool answer = false;
};

} // namespace tulmo::test
