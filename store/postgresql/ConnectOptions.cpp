/*
 * Turns a libpq connection URI into the driver's connect options, written as keyword='value' pairs
 * joined by ";". libpq parses the URI. Each parameter the URI sets is kept in URI order, and a
 * password is refused. Each default is then added only where neither the URI nor libpq's
 * environment variable gives a value. The exception is "options": its default is put in front of
 * the user's text. Every value is then escaped and quoted.
 */
#include "store/postgresql/ConnectOptions.h"

#include "common/Failure.h"

#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace {

// What libpq's own variables (PGCONNECT_TIMEOUT, PGOPTIONS, …) set.
QString environmentValue(const QString &keyword)
{
    // PQconndefaults lists each keyword libpq knows, with the environment variable behind it. The
    // unique_ptr frees the list on every return, and the loop ends at the entry whose keyword is
    // null.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(), &PQconninfoFree);
    for (const PQconninfoOption *option = defaults.get(); option && option->keyword; ++option) {
        if (option->envvar && keyword == QLatin1String(option->keyword) && qEnvironmentVariableIsSet(option->envvar))
            return qEnvironmentVariable(option->envvar);
    }
    // No variable set for this keyword. The caller reads an empty result as unset, the same as a
    // variable set to empty text.
    return {};
}

}

QString postgresqlConnectOptions(const QString &location, const QList<std::pair<QString, QString>> &defaults)
{
    const QByteArray uri = location.toUtf8();
    char *error = nullptr;
    // On failure PQconninfoParse returns null. It may leave a message in `error`, or leave it null
    // when memory ran out.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(uri.constData(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        PQfreemem(error);
        throw Failure(QStringLiteral("笔记数据库的地址不是可用的 PostgreSQL 地址：%1").arg(reason));
    }
    QList<std::pair<QString, QString>> given;
    // Only keywords the URI gave carry a val; the rest of the list is libpq's other keywords with
    // no value.
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        if (qstrcmp(option->keyword, "password") == 0)
            throw Failure(QStringLiteral("笔记数据库的地址中不能写密码：请把密码放在 ~/.pgpass 或 PostgreSQL 的服务文件中"));
        given.append({QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    }
    // Say the default options are "-c a=1". With URI options "-c a=2" the result is "-c a=1 -c
    // a=2". With PGOPTIONS="-c b=3" and no URI options, "-c a=1 -c b=3" is appended. A non-options
    // keyword set by the URI or its variable gets no default.
    for (const auto &[keyword, value] : defaults) {
        const auto set = std::find_if(given.begin(), given.end(), [&](const auto &p) { return p.first == keyword; });
        const QString users = set != given.end() ? set->second : environmentValue(keyword);
        const bool isOptions = keyword == QLatin1String("options");
        if (set != given.end() && isOptions)
            set->second = value + QLatin1Char(' ') + users;
        else if (isOptions && !users.isEmpty())
            given.append({keyword, value + QLatin1Char(' ') + users});
        else if (users.isEmpty())
            given.append({keyword, value});
    }
    QStringList pairs;
    for (const auto &[keyword, text] : std::as_const(given)) {
        QString value = text;
        // The driver takes ";" between options: inside a value it would
        // split it.
        if (value.contains(QLatin1Char(';')))
            throw Failure(QStringLiteral("笔记数据库地址的参数 %1 中不能有分号").arg(keyword));
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        pairs << QStringLiteral("%1='%2'").arg(keyword, value);
    }
    // For example: host='db';dbname='notes'.
    return pairs.join(QLatin1Char(';'));
}
