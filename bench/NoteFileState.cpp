/*
 * Builds, reads and predicts the rows of a notes file for the stress checker. create seeds a
 * SQLite file or a PostgreSQL database through NoteStore. read loads the actual rows: from SQLite
 * through the raw C API after an integrity check, or from PostgreSQL over a temporary QSql
 * connection. apply replays each successful StressOperation on an expected state, and comparedWith
 * counts how that state differs from what was read. Categories are re-sorted after every change so
 * comparedWith can merge the two lists in one pass.
 */
#include "bench/NoteFileState.h"

#include "common/Failure.h"
#include "store/DateTimeValue.h"
#include "store/NoteStore.h"
#include "store/StoreLocation.h"
#include "store/postgresql/ConnectOptions.h"
#include "store/postgresql/PostgresqlSchema.h"
#include "store/sqlite/SqliteSchema.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Sizes the UTF-8 text by the byte count SQLite reports; a NULL column gives a null QString.
QString textOf(sqlite3_stmt *row, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(row, column)) : QString();
}

// Owns one read-write SQLite handle, closed in the destructor, so copying is deleted. Every SQLite
// error becomes a Failure carrying the engine's message.
class Reader {
public:
    explicit Reader(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        // Waits up to 10 s on a lock held by another process instead of failing with SQLITE_BUSY
        // at once.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Reader() { sqlite3_close(m_db); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Passes each result row to the callback. Throws if preparing fails or if stepping stops on
    // anything but SQLITE_DONE.
    void each(const char *sql, const std::function<void(sqlite3_stmt *)> &row)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            fail();
    }

private:
    [[noreturn]] void fail() const { throw Failure(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3 *m_db = nullptr;
};

// Escapes line breaks so a title stays on one line of the report; a title that is a, a line feed,
// then b prints as a\nb.
QString describe(const QString &title)
{
    QString shown = title;
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return shown;
}

}

QString NoteFileState::firstNoteTitle(int n)
{
    return QStringLiteral("起始笔记%1").arg(n);
}

void NoteFileState::create(const QString &path)
{
    if (StoreLocation(path).isServer())
        createPostgresqlNoteTables(path);
    else
        createNoteDatabase(path);
    NoteStore store([](const QString &message) { throw Failure(message); }, path);
    QStringList categories;
    for (int i = 1; i <= 5; ++i) {
        StressOperation add;
        add.kind = StressOperation::Kind::AddCategory;
        add.category = QStringLiteral("起始类别%1").arg(i);
        add.perform(store);
        categories << add.category;
    }
    for (int i = 1; i <= firstNotes; ++i) {
        StressOperation save;
        // Spreads the notes over the five categories by i modulo 5. Note 1 goes to index 1 (the
        // second category), note 5 to index 0, and note 6 to index 1 again.
        save.category = categories.at(i % categories.size());
        save.title = firstNoteTitle(i);
        save.savedAtMs = QDateTime::currentMSecsSinceEpoch();
        save.perform(store);
    }
}

namespace {

// Registers the connection under a fresh UUID name so calls cannot collide. All QSqlDatabase and
// QSqlQuery objects live inside the inner block, so none is alive when removeDatabase runs.
NoteFileState::Rows readPostgresql(const QString &uri)
{
    const QString name = QStringLiteral("state-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    NoteFileState::Rows rows;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(postgresqlConnectOptions(uri));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT 类别 FROM 类别"))) {
                while (query.next())
                    rows.categories << query.value(0).toString();
            } else {
                error = query.lastError().text();
            }
            // Runs even when the category query failed. A later error replaces the earlier one,
            // and only one message is thrown.
            if (query.exec(QStringLiteral("SELECT 类别, 日期, 标题, 内容 FROM 笔记"))) {
                while (query.next())
                    rows.notes << QVariantList{query.value(0), query.value(1), query.value(2), query.value(3)};
            } else {
                error = query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Thrown only after the connection is closed and removed, so a failure leaves no registered
    // connection behind.
    if (!error.isEmpty())
        throw Failure(error);
    return rows;
}

}

NoteFileState NoteFileState::read(const QString &path, QString *integrity)
{
    if (StoreLocation(path).isServer()) {
        const Rows rows = readPostgresql(path);
        NoteFileState state;
        *integrity = QStringLiteral("ok");
        state.m_categories = rows.categories;
        std::sort(state.m_categories.begin(), state.m_categories.end());
        for (const QVariantList &note : rows.notes) {
            const QString title = note[2].toString();
            // The map keeps one note per title, so each repeated title is counted here, and the
            // last row read with that title replaces the earlier ones.
            if (state.m_notes.contains(title))
                ++state.m_duplicateTitles;
            state.m_notes.insert(title, Note{note[0].toString(), note[1].toDouble(), note[3].toString()});
        }
        return state;
    }
    Reader reader(path);
    NoteFileState state;
    QStringList problems;
    // Each problem row is kept, and the rows are joined with "; ".
    reader.each("PRAGMA integrity_check", [&](sqlite3_stmt *row) { problems << textOf(row, 0); });
    *integrity = problems.join(QStringLiteral("; "));
    reader.each("SELECT 类别 FROM 类别", [&](sqlite3_stmt *row) { state.m_categories << textOf(row, 0); });
    std::sort(state.m_categories.begin(), state.m_categories.end());
    reader.each("SELECT 类别, 日期, 标题, 内容 FROM 笔记", [&](sqlite3_stmt *row) {
        const QString title = textOf(row, 2);
        if (state.m_notes.contains(title))
            ++state.m_duplicateTitles;
        state.m_notes.insert(title, Note{textOf(row, 0), sqlite3_column_double(row, 1), textOf(row, 3)});
    });
    return state;
}

void NoteFileState::apply(const StressOperation &op)
{
    using Kind = StressOperation::Kind;
    switch (op.kind) {
    case Kind::Save:
        // Saving an existing title replaces that note. The content comes from the title, so the
        // expected rows need no stored content.
        m_notes.insert(op.title, Note{op.category,
                                      DateTimeValue::fromDateTime(QDateTime::fromMSecsSinceEpoch(op.savedAtMs)),
                                      StressOperation::contentFor(op.title)});
        return;
    case Kind::Modify: {
        // The old title is removed before the new one is inserted, so a modify that keeps its
        // title still leaves one note, and the date is carried over. An absent title yields a
        // default Note, whose date is 0.
        const Note old = m_notes.take(op.title);
        m_notes.insert(op.newTitle, Note{op.category, old.date, StressOperation::contentFor(op.newTitle)});
        return;
    }
    case Kind::Delete:
        m_notes.remove(op.title);
        return;
    case Kind::Rename: {
        // Only the first entry with the old name is replaced, and the list is then re-sorted.
        // Every note in the old category follows the rename.
        const qsizetype at = m_categories.indexOf(op.oldName);
        if (at >= 0)
            m_categories[at] = op.newName;
        std::sort(m_categories.begin(), m_categories.end());
        for (Note &note : m_notes)
            if (note.category == op.oldName)
                note.category = op.newName;
        return;
    }
    case Kind::AddCategory:
        m_categories << op.category;
        std::sort(m_categories.begin(), m_categories.end());
        return;
    }
}

NoteFileState::Differences NoteFileState::comparedWith(const NoteFileState &actual) const
{
    Differences d;
    // Keeps only the first five descriptions, while the counts cover every difference.
    const auto example = [&](const QString &text) {
        if (d.examples.size() < 5)
            d.examples << text;
    };
    for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
        const auto found = actual.m_notes.constFind(it.key());
        if (found == actual.m_notes.cend()) {
            ++d.missing;
            example(QStringLiteral("note missing: ") + describe(it.key()));
        } else if (!(*found == *it)) {
            ++d.missing;
            example(QStringLiteral("note differs: ") + describe(it.key()));
        }
    }
    for (auto it = actual.m_notes.cbegin(); it != actual.m_notes.cend(); ++it) {
        if (!m_notes.contains(it.key())) {
            ++d.extra;
            example(QStringLiteral("note that should not be there: ") + describe(it.key()));
        }
    }
    // Repeated titles collapsed into one map entry, so each repeat is added back here as an extra
    // row.
    d.extra += actual.m_duplicateTitles;
    // Both lists are sorted: walk them side by side.
    qsizetype i = 0, j = 0;
    while (i < m_categories.size() || j < actual.m_categories.size()) {
        // Duplicates count in this merge. Expected [a, b, d] against actual [b, c, d] gives a
        // missing, b matched, c extra and d matched; expected [a, a] against [a] gives one
        // missing.
        if (j == actual.m_categories.size() || (i < m_categories.size() && m_categories[i] < actual.m_categories[j])) {
            ++d.missing;
            example(QStringLiteral("category missing: ") + m_categories[i++]);
        } else if (i == m_categories.size() || actual.m_categories[j] < m_categories[i]) {
            ++d.extra;
            example(QStringLiteral("category that should not be there: ") + actual.m_categories[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    return d;
}
