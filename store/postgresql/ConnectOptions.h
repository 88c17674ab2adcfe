#pragma once

#include <QString>

// The parameters of a libpq URI ("postgresql://user@host:port/db?…") as the
// PostgreSQL driver's connect options ("host='db.example';dbname='notes'"):
// libpq reads them, and whatever the URI leaves out it takes from its PG*
// variables, service file and ~/.pgpass. Throws Failure with a message for
// the user when the URI cannot be used: malformed, or holding a password,
// so that none is ever kept in the clear by this program.
QString postgresqlConnectOptions(const QString &uri);
