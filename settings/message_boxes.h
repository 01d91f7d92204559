// The message boxes both windows show, behind one seam so window tests can answer them.
#pragma once

#include <QString>

#include <functional>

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

    // The program is ending on a request from outside, with nobody to click: the boxes open now
    // close (a question as if answered No), and a box asked for later is not shown. False again
    // for a new run of the agent in the same process. Main thread only.
    static void setEnding(bool ending);
    [[nodiscard]] static bool ending();

protected:
    // Held by a box for as long as it is open; close, when given, ends the box's event loop.
    class OpenScope {
    public:
        OpenScope();
        explicit OpenScope(std::function<void()> close);
        ~OpenScope();
        OpenScope(const OpenScope &) = delete;
        OpenScope &operator=(const OpenScope &) = delete;

    private:
        friend class MessageBoxes;
        std::function<void()> m_close;
    };
};

} // namespace tulmo
