#pragma once

#include <QString>

#include <exception>

// The text of the box shown when start-up itself fails:
// "Exception {kind} in module {file} at {address}." and the message.
QString startupFailureText(const std::exception &failure, const QString &programFile);
