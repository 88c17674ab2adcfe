#pragma once

#include "store/NoteDialect.h"
#include "store/RowCursor.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class FoundNotes;
class NoteIndex;

// One store of the notes, as the note store and its datasets use it: the
// file (store/sqlite) or a database server (store/postgresql), chosen from
// the location by StoreLocation. While closed, every user of the engine
// opens it first (ensureOpen), so a failure to open is retried by the next
// command. Every failure is thrown as Failure with the engine's message.
class NoteEngine {
public:
    virtual ~NoteEngine() = default;
    NoteEngine() = default;
    NoteEngine(const NoteEngine &) = delete;
    NoteEngine &operator=(const NoteEngine &) = delete;

    // Opens the store if closed.
    virtual void ensureOpen() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The fields of a table, in stored order, without the hidden key.
    virtual QStringList fieldsOf(const QString &table) = 0;
    // Runs an INSERT, UPDATE or DELETE and returns the number of rows it
    // changed.
    virtual qint64 change(const QString &sql, const QVariantList &values) = 0;
    // Runs an INSERT of one row and returns its hidden key.
    virtual qint64 insertRow(const QString &sql, const QVariantList &values) = 0;
    // Runs a select; the cursor stands before its first row.
    virtual std::unique_ptr<RowCursor> select(const QString &sql, const QVariantList &values) = 0;

    // A transaction that reads before it writes: it holds what it writes
    // from the start, so two running copies never deadlock on an upgrade,
    // and a rename sees every note saved before it.
    virtual void beginImmediate() = 0;
    virtual void commit() = 0;
    // Ends the transaction under way, if the store is open; never fails.
    virtual void rollback() = 0;

    virtual const NoteDialect &dialect() const = 0;

    // Reads into `found` the key and the title of every note whose title or
    // content holds `keyword` as a LIKE pattern between "%", in the order
    // of their keys; a failed search leaves `found` empty.
    virtual void findNotes(const QString &keyword, FoundNotes &found) = 0;

    // Told while a command waits for something outside the program: true
    // every tenth of a second once the wait has lasted a second, false once
    // when such a wait ended. The windows show that they wait and repaint.
    using WaitReport = std::function<void(bool waiting)>;

    // What only some engines have. Reports of the waits for a database
    // server; the file's waits for another program's lock are not told.
    virtual void setWaitReport(WaitReport) {}
    // The search index kept beside the notes;
    // none when the store keeps none of its own.
    virtual NoteIndex *searchIndex() { return nullptr; }
    // The notes file, as named, for its checked copies; none for a store
    // that is no file.
    virtual std::optional<QString> filePath() const { return std::nullopt; }

    static QString hiddenKey() { return QStringLiteral("编号"); }
};
