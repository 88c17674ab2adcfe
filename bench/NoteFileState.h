#pragma once

#include "bench/StressOperation.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Every row of a notes file, as the stress checker compares them: the
// category names (sorted, duplicates kept) and the notes by title (the
// stress writers give every note a title of its own).
class NoteFileState {
public:
    struct Note {
        QString category;
        double date = 0;
        QString content;
        bool operator==(const Note &) const = default;
    };

    // Makes a new notes file at `path` (or the note tables in the empty
    // PostgreSQL database a postgresql:// `path` names) holding a few
    // categories and `firstNotes` notes, written through the program's own
    // store.
    static void create(const QString &path);
    static constexpr int firstNotes = 30;
    // The rows of a database as read, before they are compared.
    struct Rows {
        QStringList categories;
        QList<QVariantList> notes;
    };
    // The title of the n-th of those, from 1.
    static QString firstNoteTitle(int n);

    // Opens the file read-write, as the program does, so that a write cut
    // short by a kill is rolled back first; throws Failure when it cannot
    // be read. `integrity` receives what PRAGMA integrity_check says ("ok");
    // a PostgreSQL database is read as it is, and is "ok" once read.
    static NoteFileState read(const QString &path, QString *integrity);

    // What the operation does to the rows when it succeeds.
    void apply(const StressOperation &op);

    // Rows that differ from `actual`: expected but absent or different
    // (missing), and present but not expected (extra).
    struct Differences {
        int missing = 0;
        int extra = 0;
        QStringList examples; // a few, for the report
        int total() const { return missing + extra; }
    };
    Differences comparedWith(const NoteFileState &actual) const;

    const QMap<QString, Note> &notes() const { return m_notes; }
    const QStringList &categories() const { return m_categories; }
    int duplicateTitles() const { return m_duplicateTitles; }

private:
    QStringList m_categories;
    QMap<QString, Note> m_notes;
    int m_duplicateTitles = 0;
};
