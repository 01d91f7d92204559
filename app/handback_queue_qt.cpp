/*
 * Carries hand-back items from any thread to the main thread as custom Qt events. post wraps an
 * item in a HandBackEvent addressed to the registered receiver, and the receiver's event handler
 * runs it. The receiver registers itself under the queue's mutex when built and clears itself when
 * destroyed; items posted while no receiver is registered are dropped.
 */
#include "app/handback_queue_qt.h"

#include "settings/error_box.h"

#include <QCoreApplication>
#include <QEvent>

namespace tulmo {

namespace {

const QEvent::Type kHandBackEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class HandBackEvent final : public QEvent {
public:
    explicit HandBackEvent(std::function<void()> item) : QEvent(kHandBackEvent), m_item(std::move(item)) {}
    std::function<void()> m_item;
};

} // namespace

void QtHandBackQueue::post(std::function<void()> item)
{
    std::lock_guard lock(m_mutex);
    // The lock is held through postEvent, so the receiver can't be destroyed between this check
    // and the post.
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new HandBackEvent(std::move(item)));
}

HandBackReceiver::HandBackReceiver(std::shared_ptr<QtHandBackQueue> queue, QObject *parent)
    : QObject(parent), m_queue(std::move(queue))
{
    std::lock_guard lock(m_queue->m_mutex);
    m_queue->m_receiver = this;
}

HandBackReceiver::~HandBackReceiver()
{
    std::lock_guard lock(m_queue->m_mutex);
    m_queue->m_receiver = nullptr;
}

bool HandBackReceiver::event(QEvent *event)
{
    if (event->type() != kHandBackEvent)
        return QObject::event(event);
    auto *handBack = static_cast<HandBackEvent *>(event);
    // The item runs under RunGuarded with no parent widget; the event counts as handled either
    // way.
    RunGuarded(nullptr, handBack->m_item);
    return true;
}

} // namespace tulmo
