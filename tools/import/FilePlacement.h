#pragma once

#include <QString>

// Putting the imported file in place without ever replacing one that exists.

// FileSync::renameWithoutReplacing: false when `to` exists. Throws Failure
// for any other reason the rename fails.
bool renameUnlessTaken(const QString &from, const QString &to);

// Renames `path` to the first of "<path>.bak", "<path>.bak.2", "<path>.bak.3"
// ... that does not exist, and returns that name.
QString moveToBackup(const QString &path);
