#pragma once

#include <QList>
#include <QString>

// A process that holds a file open.
struct FileHolder {
    qint64 pid = 0;
    QString name; // the process's command name
};

// The other processes that hold the file at `path` open, as far as /proc
// shows them: those of other users may stay hidden. A running copy of the
// program keeps its notes file open between commands without any lock, so
// this is the only way to see it.
QList<FileHolder> processesHoldingOpen(const QString &path);
