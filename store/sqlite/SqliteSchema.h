#pragma once

#include <QString>
#include <QStringList>

// Writes a new, empty note database at `path` from the supplied schema.
// Refuses to touch an existing file. Used to build the file that ships
// with the program, and by the tools and tests; the program itself never
// creates its database.
void createNoteDatabase(const QString &path);

// The file's schema, one statement per entry.
QStringList noteDatabaseSchema();
