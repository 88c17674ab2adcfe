#pragma once

#include <QObject>

#include <exception>
#include <functional>

// Runs one event handler. A failure ends the handler where it happened and
// goes to the central failure report; it never unwinds into Qt.
void runGuarded(const std::function<void()> &handler);

// Connects a signal to a handler that takes nothing; the signal's
// arguments, like the sender, are not used by the handlers.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { runGuarded([&] { (receiver->*handler)(); }); });
}
