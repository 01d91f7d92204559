// The message boxes both windows show, behind one seam so window tests can answer them.
#pragma once

#include <QString>

class QWidget;

namespace tulmo {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain box with one OK button.
    virtual void inform(QWidget *parent, const QString &text) = 0;
    // Information icon, Yes and No; true only for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;
    // The error box: error icon, application title, one OK button.
    virtual void showError(QWidget *parent, const QString &text) = 0;
    // A plain box with one OK button whose text can be selected and copied (a folder's path).
    virtual void informSelectable(QWidget *parent, const QString &text) { inform(parent, text); }

    // The boxes the program shows; tests swap in their own.
    static MessageBoxes &current();
    static void setCurrent(MessageBoxes *boxes); // nullptr restores the real ones

    // How many boxes are open now, each in its own event loop (main thread only).
    static int openBoxes();

protected:
    // Held by a box for as long as it is open.
    class OpenScope {
    public:
        OpenScope();
        ~OpenScope();
        OpenScope(const OpenScope &) = delete;
        OpenScope &operator=(const OpenScope &) = delete;
    };
};

} // namespace tulmo
