#pragma once

#include "tools/import/NoteImport.h"

// The exit status when the PostgreSQL database already holds the tables.
constexpr int databaseInUseStatus = 3;

// Sets up a shared store: creates the note tables, their indexes and the
// search's index in the empty PostgreSQL database `uri` names, and
// copies every category and note of `oldPath` into it, in the order the file
// holds them, all in one transaction. `oldPath` is a notes file of this
// program (SQLite) or of the Windows edition (Jet); it is only read. A
// database that already has a note table is refused (databaseInUseStatus)
// and left as it was; so is every database when anything fails, and the
// failure is thrown as ImportFailure with the server's message.
ImportReport importIntoPostgresql(const QString &oldPath, const QString &uri, ImportProgress &progress);
