#pragma once

#include <QList>
#include <QString>

#include <utility>

// The parameters of a libpq URI ("postgresql://user@host:port/db?…") as the
// PostgreSQL driver's connect options ("host='db.example';dbname='notes'"):
// libpq reads them, and whatever the URI leaves out it takes from its PG*
// variables, service file and ~/.pgpass. Throws Failure with a message for
// the user when the URI cannot be used: malformed, or holding a password,
// so that none is ever kept in the clear by this program. `defaults` are
// added for the parameters that neither the URI nor libpq's variables set;
// a default "options" goes before the user's, whose "-c" settings then win.
QString postgresqlConnectOptions(const QString &uri, const QList<std::pair<QString, QString>> &defaults = {});
