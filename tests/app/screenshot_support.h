// What the documentation's screenshot programs share: message boxes that never wait for a click
// (errors go to standard error), and running the window's events until something is shown.
#pragma once

#include "settings/message_boxes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <cstdio>
#include <functional>

namespace tulmo::screenshots {

class QuietBoxes final : public MessageBoxes {
public:
    void inform(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &) override { return false; }
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "Error: %s\n", text.toUtf8().constData());
    }
};

// Runs the window's events until done says so, or the limit passes.
inline bool WaitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

} // namespace tulmo::screenshots
