#pragma once

#include <QString>

// The user's notes directory, ${XDG_DATA_HOME:-~/.local/share}/quorvane,
// where the launcher starts the program so that it finds "秘书.mdb".
QString userNotesDirectory();

// The notes file the launcher has the program open, "秘书.mdb" in
// userNotesDirectory(): what the command-line tools use unless told another.
QString userNotesFile();

// Puts a copy of `supplied` at `target` unless a file (or anything else) is
// there already, which is never replaced. The copy is written completely
// under a temporary name beside `target` and then linked to its name in one
// step, so `target` never exists half written and two first starts at once
// leave one whole copy. Returns what went wrong, empty when `target` is in
// place.
QString placeSuppliedNotes(const QString &supplied, const QString &target);
