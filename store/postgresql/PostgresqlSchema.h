#pragma once

#include <QString>
#include <QStringList>

// Creates the note tables, their indexes and the search's index in the
// PostgreSQL database `uri` names, in one transaction; refuses a database
// that already has either table. For the tools and tests: quorvane-import
// sets up a user's shared store.
void createPostgresqlNoteTables(const QString &uri);

// The server's schema, one statement per entry.
QStringList postgresqlNoteSchema();
