#pragma once

#include <QString>
#include <QStringList>

#include "store/StoreLocation.h"

// Writes a new, empty note database at `path` from the supplied schema.
// Refuses to touch an existing file. Used to build the file that ships
// with the program, and by the tools and tests; the program itself never
// creates its database.
void createNoteDatabase(const QString &path);

// Creates the note tables and their indexes, the search index among them,
// in the PostgreSQL database `uri` names, in one transaction; refuses a database
// that already has either table. For the tools and tests: quorvane-import
// sets up a user's shared store.
void createPostgresqlNoteTables(const QString &uri);

// Adds the search index (search-index-postgresql.sql) to the note tables of
// the PostgreSQL database `uri` names, made before the tables had it; does
// nothing where it is. Writes go on while the index is built. For
// quorvane-import --search-index, run by the tables' owner.
void addPostgresqlSearchIndex(const QString &uri);

// The schema's statements for one engine, one per entry; on PostgreSQL
// with the search index.
QStringList noteDatabaseSchema(StoreLocation::Engine engine = StoreLocation::Engine::Sqlite);
