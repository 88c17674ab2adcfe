#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The search index inside the note database, and every statement that
// reads or changes it, on one connection whose tokenizer is registered.
//
// The index is a full-text table over 标题 and 内容 of 笔记 that keeps no
// copy of them (its content is the note table). Plain triggers, which any
// program can run without our tokenizer, record in a change table every
// note that an insert, update or delete touched, with the title and
// content the index holds for it. Folding replaces, in one transaction,
// what the index holds for those notes with what they hold now, and
// removes their records. So the index with the change table always
// describes the notes, whoever wrote them and whenever a writer was
// killed; the search takes the notes named in the change table as
// candidates of their own, for LIKE to decide.
//
// The change table also names, for good, every note whose title or
// content is a blob: the full-text engine reads a blob as text, LIKE never
// matches one, so for such a note only LIKE can tell.
//
// The index is built in short transactions in the order of the notes'
// keys, up to a key kept in a state table: notes past it are not indexed
// yet, and changes to them are dropped when folded. The state table also
// records the version of this layout.
//
// Every method works in the caller's transaction and throws Failure with
// the engine's message; lastError() then says which kind it was.
class SearchIndexTables {
public:
    // 2: the tokenizer's ASCII windows. An index of another version is
    // dropped and built again.
    static constexpr int version = 2;
    // What the index covers: the notes up to a key, all or none of them.
    // "Nothing" is stored as no value, not as a key.
    static constexpr std::int64_t everything = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t nothing = std::numeric_limits<std::int64_t>::min();
    // `nothing` written into SQL: the digits of its magnitude alone would
    // overflow into a real number.
    static constexpr char nothingSql[] = "(-9223372036854775807 - 1)";
    // The select of coveredThrough(), for a reader of the index's state on
    // a handle of its own; one text, so that it is prepared once.
    static const char *coveredThroughSql();

    enum class Presence {
        Absent,  // none of the index's tables or triggers
        Foreign, // some of them, not as this version makes them
        Ours,    // all of them, as this version makes them
    };

    explicit SearchIndexTables(sqlite3 *db);
    ~SearchIndexTables();
    SearchIndexTables(const SearchIndexTables &) = delete;
    SearchIndexTables &operator=(const SearchIndexTables &) = delete;

    Presence presence();
    // Creates the index, covering no note, with a record of no check; the
    // tables must be absent.
    void create();
    // Drops whatever of the index's tables and triggers exists, also a
    // full-text table the engine cannot open, and with them the changes
    // waiting to be folded.
    void drop();

    // The key up to which the index covers the notes.
    std::int64_t coveredThrough();
    // The number of changes waiting to be folded.
    std::int64_t pendingChanges();
    // Folds the changes of at most `notes` notes (the lowest keys).
    void fold(std::int64_t notes);
    // Indexes up to `notes` notes past the covered key and moves it on;
    // returns how many it indexed, 0 when no note was left, in which case
    // the index now covers everything.
    std::int64_t indexNext(std::int64_t notes);
    // How the full-text engine lays out what the index takes in. While it
    // is built, the transactions are large and their segments are left
    // unmerged, so that every page of the index is written about once; the
    // usual merging of small segments then takes up again.
    void setBuilding(bool building);
    // The number of notes, and of notes up to a key.
    std::int64_t noteCount();
    std::int64_t notesThrough(std::int64_t key);
    // Whether the index holds exactly the notes the table holds, once no
    // change is pending: a cheap sign that nobody altered one without the
    // other.
    bool coversSameNotes();
    // The full-text engine's own check of the index against the notes'
    // text; throws when they differ. Reads every note and the whole index,
    // and needs no change pending.
    void checkIntegrity();
    // The file's schema version: it moves with every change to any table,
    // index or trigger.
    std::int64_t schemaVersion();
    // When the index last passed checkIntegrity() (0: never, since it was
    // made), and the schema version then; none for an index made by an
    // earlier build.
    struct Check {
        std::int64_t secondsSinceEpoch = 0;
        std::int64_t schemaVersion = 0;
    };
    std::optional<Check> lastCheck();
    // Records a check passed now; returns the schema version it recorded.
    std::int64_t recordCheck(std::int64_t secondsSinceEpoch);

    sqlite3 *handle() const { return m_db; }
    // Runs one statement that returns nothing.
    void exec(const char *sql);
    // Ends the transaction under way, if any, undoing it.
    void rollback();
    // The engine's primary result code of the latest failure.
    int lastError() const { return m_lastError; }

private:
    sqlite3_stmt *prepared(const char *sql);
    // The first column of the first row, 0 without one.
    std::int64_t integer(const char *sql, std::initializer_list<std::int64_t> values = {});
    // The index's objects that exist, each as "=type name" when it is as
    // this version makes it, otherwise "~type name".
    QList<QByteArray> existing(bool withShadowTables);
    void dropFullTextTable();
    void checkTermPages();
    [[noreturn]] void fail();

    sqlite3 *m_db;
    QHash<const char *, sqlite3_stmt *> m_statements;
    int m_lastError = 0;
};
