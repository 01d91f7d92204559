// The hand-back queue on Qt's event loop: items are posted events to a receiver on the main
// thread, so they run in order in the main loop, in modal windows and message boxes, and
// wherever the code processes events. Every item runs under the error box guard.
#pragma once

#include "protocol/handback_queue.h"

#include <QObject>

#include <memory>
#include <mutex>

namespace tulmo {

class HandBackReceiver;

class QtHandBackQueue final : public HandBackQueue {
public:
    void post(std::function<void()> item) override;

private:
    friend class HandBackReceiver;
    std::mutex m_mutex;
    HandBackReceiver *m_receiver = nullptr;
};

// Lives on the main thread; items posted after it is gone are dropped.
class HandBackReceiver final : public QObject {
    Q_OBJECT
public:
    explicit HandBackReceiver(std::shared_ptr<QtHandBackQueue> queue, QObject *parent = nullptr);
    ~HandBackReceiver() override;

    std::shared_ptr<QtHandBackQueue> queue() const { return m_queue; }

protected:
    bool event(QEvent *event) override;

private:
    std::shared_ptr<QtHandBackQueue> m_queue;
};

} // namespace tulmo
