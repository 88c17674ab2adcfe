#pragma once

#include <QList>
#include <QString>

#include <utility>

// Where the notes are kept: the notes file "秘书.mdb" in the working
// directory, or a PostgreSQL database shared by several computers.
//
// The one setting that chooses is the environment variable
// QUORVANE_DATABASE: unset or empty, the notes file; a libpq URI
// ("postgresql://user@host:port/db?sslmode=verify-full"), the database it
// names. The environment rather than a file beside the notes: there is no
// notes file to sit beside once the notes live on a server, a desktop
// entry or login script sets it once for every start, and libpq's own
// variables (PGSERVICE, PGSSLMODE, …) already work the same way. A
// password in the URI is refused, so that none is ever kept in the clear
// by this program: libpq finds it in ~/.pgpass or a service file, or the
// server needs none (peer, Kerberos, certificates).
class StoreLocation {
public:
    enum class Engine { Sqlite, Postgresql };

    // A notes file name, or a URI beginning "postgresql://" or "postgres://".
    explicit StoreLocation(QString location);

    // The location this run of the program uses.
    static QString chosen();
    static QString environmentVariable() { return QStringLiteral("QUORVANE_DATABASE"); }
    static bool isPostgresql(const QString &location);

    Engine engine() const { return m_engine; }
    // The notes file's name, for the SQLite store.
    const QString &fileName() const { return m_location; }
    // The URI's parameters as the PostgreSQL driver's connect options
    // ("host='db.example';dbname='notes';sslmode='require'"): libpq reads
    // them, and whatever the URI leaves out it takes from its PG*
    // variables, service file and ~/.pgpass. Throws Failure with a message
    // for the user when the URI cannot be used: malformed, or holding a
    // password. `defaults` are added for the parameters that neither the
    // URI nor libpq's variables set; a default "options" goes before the
    // user's, whose "-c" settings then win.
    QString connectOptions(const QList<std::pair<QString, QString>> &defaults = {}) const;

private:
    QString m_location;
    Engine m_engine;
};
