#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the program: it carries the text the user is
// shown by the central failure report, exactly as it should read. A few
// derive from it to add what their catcher decides by (BackupFailure's
// kind, SqliteError's result code, ImportFailure's exit status); whoever
// only reports a failure catches Failure.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The user-facing text of any exception: ours keep their Unicode text,
// others carry UTF-8 in what().
inline QString failureMessage(const std::exception &e)
{
    if (auto *f = dynamic_cast<const Failure *>(&e))
        return f->message();
    return QString::fromUtf8(e.what());
}
