#pragma once

#include <QString>

// The Windows edition kept its notes in a Jet (Access) database of the same
// name as ours. The engine only calls such a file "not a database"; these
// recognise it and tell the user how to bring the notes over.

// True when the file at `path` begins with a Jet or ACE database header.
bool isJetDatabaseFile(const QString &path);

// The failure report's text for a notes file `fileName` that is a Jet file:
// what it is and the command that converts it in place.
QString legacyNotesFileMessage(const QString &fileName);
