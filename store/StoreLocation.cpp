#include "store/StoreLocation.h"

#include "common/Failure.h"
#include "common/NotesFileName.h"
#include "store/sqlite/SqliteEngine.h"
#ifdef QUORVANE_WITH_POSTGRESQL
#include "store/postgresql/PostgresqlEngine.h"
#endif

namespace {

bool isPostgresql(const QString &location)
{
    return location.startsWith(QStringLiteral("postgresql://")) || location.startsWith(QStringLiteral("postgres://"));
}

}

StoreLocation::StoreLocation(QString location) : m_location(std::move(location)), m_server(isPostgresql(m_location))
{
}

QString StoreLocation::chosen()
{
    const QString location = qEnvironmentVariable("QUORVANE_DATABASE").trimmed();
    return location.isEmpty() ? notesFileName() : location;
}

std::unique_ptr<NoteEngine> StoreLocation::createEngine() const
{
    // Without PostgreSQL support compiled in, a server URI throws a message for the user rather
    // than being opened as a file name.
    if (!isPostgresql(m_location))
        return std::make_unique<SqliteEngine>(m_location);
#ifdef QUORVANE_WITH_POSTGRESQL
    return std::make_unique<PostgresqlEngine>(m_location);
#else
    throw Failure(missingServerEngineMessage());
#endif
}

QString StoreLocation::missingServerEngineMessage()
{
    return QStringLiteral("这个版本的程序在编译时没有带上 PostgreSQL 支持，不能使用 PostgreSQL 笔记数据库");
}
