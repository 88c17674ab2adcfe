#pragma once

#include <QString>

#include <memory>

class NoteEngine;

// Where the notes are kept, and the one place that chooses the engine for
// it: the notes file "秘书.mdb" in the working directory (store/sqlite), or
// a PostgreSQL database shared by several computers (store/postgresql).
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
    // A notes file name, or a URI beginning "postgresql://" or "postgres://".
    explicit StoreLocation(QString location);

    // The location this run of the program uses.
    static QString chosen();

    // Whether the notes live on a database server rather than in a file.
    bool isServer() const { return m_server; }
    const QString &text() const { return m_location; }

    // The engine for this location, not yet open. Throws Failure with the
    // engine's message when its driver cannot be loaded, or when this
    // program was built without the engine the location needs.
    std::unique_ptr<NoteEngine> createEngine() const;
    // Why a server location cannot be used by a program built without the
    // server engine (QUORVANE_WITH_POSTGRESQL off).
    static QString missingServerEngineMessage();

private:
    QString m_location;
    bool m_server;
};
