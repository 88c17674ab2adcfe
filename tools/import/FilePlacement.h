#pragma once

#include <QString>

// Putting finished files in place without ever replacing one that exists.

// Renames `from` to `to` only when nothing is at `to`, atomically where the
// file system allows: false when `to` exists. Throws Failure for any other
// reason the rename fails.
bool renameWithoutReplacing(const QString &from, const QString &to);

// Renames `path` to the first of "<path>.bak", "<path>.bak.2", "<path>.bak.3"
// ... that does not exist, and returns that name.
QString moveToBackup(const QString &path);

// Makes a rename in the directory that holds `path` survive a crash.
void syncDirectoryOf(const QString &path);
