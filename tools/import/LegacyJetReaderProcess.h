#pragma once

#include "common/ContainedProcess.h"

#include <QDataStream>
#include <QString>
#include <QVariantList>

// A Windows edition's notes file read by quorvane-jet-reader, in a process
// of its own held to bounded memory and processor time: a file that makes
// libmdb crash, hang or run away ends that process only, and is reported as
// a damaged file like any other. Every failure is a Failure with the message
// the user reads.
class LegacyJetReaderProcess {
public:
    // Starts reading `path`; returns once the file and its two tables have
    // been found fit to read, or throws.
    explicit LegacyJetReaderProcess(const QString &path);

    // The rows the file records for "类别" and for "笔记".
    qint64 storedCategoryRows() const { return m_storedCategoryRows; }
    qint64 storedNoteRows() const { return m_storedNoteRows; }

    // The next row of the table being read, "类别" first and then "笔记",
    // as LegacyJetTable::next gives it; false at the end of each table.
    bool next(QVariantList &row);

private:
    struct Message {
        quint8 kind = 0;
        qint64 storedCategoryRows = 0;
        qint64 storedNoteRows = 0;
        QVariantList row;
    };

    // The next whole message, waiting for it as long as the reader is not
    // silent for too long. Throws the reader's own failure.
    Message nextMessage();
    // Throws the failure that the reader's end stands for: it ended without
    // saying why, so it crashed, ran out of time or was stopped.
    [[noreturn]] void failEnded();

    QString m_path;
    ContainedProcess m_reader;
    QDataStream m_in;
    qint64 m_storedCategoryRows = 0;
    qint64 m_storedNoteRows = 0;
    int m_tablesEnded = 0;
};
