/*
 * Registers a Qt SQL connection under a name made unique by a fresh UUID, so any number can exist
 * side by side, and removes it on destruction. The handle is looked up by that name on each use
 * rather than kept. Driver errors leave as Failure, carrying the engine's text when it has any.
 */
#include "store/DriverConnection.h"

#include "common/Failure.h"

#include <QSqlError>
#include <QUuid>

DriverConnection::DriverConnection(const QString &driver)
    : m_name(QStringLiteral("notes-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    bool driverLoaded = false;
    QString failure;
    {
        const QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
        driverLoaded = db.isValid();
        failure = message(db.lastError());
    }
    if (!driverLoaded) {
        QSqlDatabase::removeDatabase(m_name);
        throw Failure(failure);
    }
}

DriverConnection::~DriverConnection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DriverConnection::database() const
{
    // Passing false only looks the connection up and never opens it.
    return QSqlDatabase::database(m_name, false);
}

bool DriverConnection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void DriverConnection::close()
{
    if (QSqlDatabase::contains(m_name))
        database().close();
}

QString DriverConnection::message(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

void DriverConnection::fail(const QSqlError &error)
{
    throw Failure(message(error));
}
