#pragma once

#include "common/ContainedProcess.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

// A Windows edition's notes file read by quorvane-jet-reader, in a process
// of its own held to bounded memory, processor and clock time: a file that
// makes libmdb crash, hang or run away ends that process only, and is
// reported as a damaged file like any other. What the reader sends is not
// trusted either: a message that the file could not hold, or more output
// than its rows could make, ends the reader as a damaged file. Every
// failure is a Failure with the message the user reads.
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
        QString failure;
    };
    enum class Parse { Complete, Incomplete, Invalid, TooLong };

    // The next whole message, read as the reader's output comes, within
    // the reader's clock limit. Throws the reader's own failure.
    Message nextMessage();
    // Reads one message from the front of m_buffer into `message`; when it
    // is incomplete, m_needed is the buffer's size it needs at least.
    Parse parse(Message &message, qsizetype &used);
    // Ends the reader and throws the damaged-file failure with `detail`.
    [[noreturn]] void fail(const QString &detail);
    // Throws the failure that the reader's end stands for: it ended without
    // saying why, so it crashed, ran out of time or was stopped.
    [[noreturn]] void failEnded();

    QString m_path;
    qint64 m_fileSize = 0;
    ContainedProcess m_reader;
    QByteArray m_buffer;      // read from the reader, not yet taken as messages
    qsizetype m_needed = 0;   // what the message at the front needs at least
    qint64 m_received = 0;    // all the reader has sent
    qint64 m_storedCategoryRows = 0;
    qint64 m_storedNoteRows = 0;
    int m_tablesEnded = 0;
};
