#pragma once

#include <QString>

// Making finished files survive a crash or a power cut.
namespace FileSync {

// Writes the file's data to the disk; false when the system refused.
bool file(const QString &path);
// Makes the creation, rename or removal of a name in the folder holding
// `path` durable.
void directoryOf(const QString &path);
// Writes everything still cached for the file system that holds `path`:
// one call after thousands of small files, instead of one per file.
void fileSystemOf(const QString &path);

// Renames `from` to `to` only when nothing is at `to`; false when something
// is. The message of the system's error otherwise, in `error`.
bool renameWithoutReplacing(const QString &from, const QString &to, QString *error);

QString systemError(int error);

}
