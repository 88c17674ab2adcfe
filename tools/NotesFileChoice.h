#pragma once

#include <QString>

// The notes file a command-line tool works on: `given` (its --file) when
// set, or else the file the menu entry opens, so that a tool started from
// any folder finds the user's notes. When QUORVANE_DATABASE names a server
// the notes are not in a file: without --file that throws Failure saying
// that `tool` works on a file only.
QString chosenNotesFile(const QString &given, const QString &tool);
