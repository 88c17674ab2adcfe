#include "store/StoreLocation.h"

#include "common/Failure.h"
#include "common/NotesFileName.h"

#include <QStringList>

#include <libpq-fe.h>

#include <memory>

StoreLocation::StoreLocation(QString location)
    : m_location(std::move(location)),
      m_engine(isPostgresql(m_location) ? Engine::Postgresql : Engine::Sqlite)
{
}

QString StoreLocation::chosen()
{
    const QString location = qEnvironmentVariable("QUORVANE_DATABASE").trimmed();
    return location.isEmpty() ? notesFileName() : location;
}

bool StoreLocation::isPostgresql(const QString &location)
{
    return location.startsWith(QStringLiteral("postgresql://")) || location.startsWith(QStringLiteral("postgres://"));
}

QString StoreLocation::connectOptions() const
{
    const QByteArray uri = m_location.toUtf8();
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(uri.constData(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        throw Failure(QStringLiteral("笔记数据库的地址不是可用的 PostgreSQL 地址：%1").arg(reason));
    }
    QStringList pairs;
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        if (qstrcmp(option->keyword, "password") == 0)
            throw Failure(QStringLiteral("笔记数据库的地址中不能写密码：请把密码放在 ~/.pgpass 或 PostgreSQL 的服务文件中"));
        QString value = QString::fromUtf8(option->val);
        // The driver takes ";" between options: inside a value it would
        // split it.
        if (value.contains(QLatin1Char(';')))
            throw Failure(QStringLiteral("笔记数据库地址的参数 %1 中不能有分号").arg(QString::fromUtf8(option->keyword)));
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        pairs << QStringLiteral("%1='%2'").arg(QString::fromUtf8(option->keyword), value);
    }
    return pairs.join(QLatin1Char(';'));
}
