#pragma once

#include <QString>
#include <QStringList>

#include "store/StoreLocation.h"

// Writes a new, empty note database at `path` from the supplied schema.
// Refuses to touch an existing file. Used to build the file that ships
// with the program, and by the tools and tests; the program itself never
// creates its database.
void createNoteDatabase(const QString &path);

// Creates the note tables, their indexes and the pg_trgm extension in the
// PostgreSQL database `uri` names, in one transaction; refuses a database
// that already has either table. For the tools and tests: quorvane-import
// sets up a user's shared store.
void createPostgresqlNoteTables(const QString &uri);

// The schema's statements for one engine, one per entry.
QStringList noteDatabaseSchema(StoreLocation::Engine engine = StoreLocation::Engine::Sqlite);
