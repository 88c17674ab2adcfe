#pragma once

#include <QString>
#include <QStringList>

#include "store/StoreLocation.h"

// Writes a new, empty note database at `path` from the supplied schema.
// Refuses to touch an existing file. Used to build the file that ships
// with the program, and by the tools and tests; the program itself never
// creates its database.
void createNoteDatabase(const QString &path);

// The schema's statements for one engine, one per entry.
QStringList noteDatabaseSchema(StoreLocation::Engine engine = StoreLocation::Engine::Sqlite);
