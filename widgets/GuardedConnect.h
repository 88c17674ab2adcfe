#pragma once

#include <QObject>

#include <exception>
#include <functional>

// Runs one event handler. A failure ends the handler where it happened and
// goes to the central failure report; it never unwinds into Qt.
void runGuarded(const std::function<void()> &handler);

// Connects a signal to a handler, run guarded. The handler takes the first
// of the signal's arguments that it names, or none; the sender is not
// passed. Signals between windows are connected this way too, so that a
// failure of the receiving window's handler is reported where it arose and
// never passes back through the signal's emitter.
template <typename Sender, typename Signal, typename Receiver, typename... Args>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        runGuarded([&] { (receiver->*handler)(args...); });
    });
}
