#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// A connection of Qt's SQL driver for one engine, under a name of its own,
// removed with this object.
class DriverConnection {
public:
    // Throws Failure with the engine's message when the driver cannot be
    // loaded: that is a broken installation, which ends start-up, not a
    // store to retry. Nothing is opened here.
    explicit DriverConnection(const QString &driver);
    ~DriverConnection();
    DriverConnection(const DriverConnection &) = delete;
    DriverConnection &operator=(const DriverConnection &) = delete;

    QSqlDatabase database() const;
    // Whether the driver's connection is open (the engine may know better).
    bool isOpen() const;
    void close();

    // The engine's own message of `error`, else the driver's.
    static QString message(const QSqlError &error);
    [[noreturn]] static void fail(const QSqlError &error);

private:
    QString m_name;
};
