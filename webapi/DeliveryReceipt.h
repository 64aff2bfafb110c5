#pragma once

#include <QMetaType>

#include <functional>
#include <memory>

// Rides along with a posted result message as its payload. When the message event has been
// delivered (or dropped because its receiver is gone) the event and its payload are destroyed,
// and with the last copy of the receipt its action runs: the sender learns that the receiver has
// finished with the message without ever waiting for it.
class DeliveryReceipt {
public:
    DeliveryReceipt() = default;
    // `onReleased` runs once, on the thread that drops the last copy.
    explicit DeliveryReceipt(std::function<void()> onReleased);

    bool isEmpty() const { return !m_token; }
    // How many copies are alive (0 for an empty receipt).
    long useCount() const { return m_token.use_count(); }

private:
    std::shared_ptr<void> m_token;
};

Q_DECLARE_METATYPE(DeliveryReceipt)
