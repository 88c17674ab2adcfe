#pragma once

#include <QString>

#include <optional>

struct sqlite3;

// A second connection to the file, read-only and without the memory map,
// for the search's reads of the index, of the few notes it names and of the
// titles of the notes found.
//
// Through the map, the first read of a page costs a page fault, and the
// system maps up to fifteen neighbours with it, which a search that reads
// pages spread over the file rarely uses: on a virtual machine, 20 to 70 µs
// a page, where a read() of the same page from the system's cache into
// memory already in use costs 3 to 5. And the engine lets go of the whole
// map each time another connection has written to the file, the index's
// own maintainer too: the first search of a process, and the first after
// each save, paid three to five times what the next one did. The scan,
// which reads the whole file in order, keeps the map.
//
// It reads the snapshot that the engine's connection reads. While that
// connection holds its read lock on a file with a rollback journal, no
// program can commit to the file, so a read begun here meanwhile sees
// exactly what it sees.
class SnapshotReader {
public:
    // The pages the reader keeps, 32 MB at the program's page size.
    static constexpr int cachePages = 8192;

    // Opens the file at `path`. On any failure the reader has no
    // connection, and share() always refuses.
    explicit SnapshotReader(const QString &path);
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader &) = delete;
    SnapshotReader &operator=(const SnapshotReader &) = delete;

    // A read transaction of the reader, ended when this goes; handle() is
    // null when the reader refused to share.
    class Shared {
    public:
        Shared() = default;
        explicit Shared(sqlite3 *db) : m_db(db) {}
        ~Shared();
        Shared(Shared &&other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
        Shared &operator=(Shared &&) = delete;
        sqlite3 *handle() const { return m_db; }

    private:
        sqlite3 *m_db = nullptr;
    };

    // Begins a read of the snapshot that `main` reads in its open
    // transaction, taking main's read lock first if it holds none. Refused
    // when main is outside a transaction or has written in it (its changes
    // are its own until it commits), when the file keeps a write-ahead log
    // (a reader there sees every commit since its own start), when main
    // cannot read (the caller's next statement on main reports why), and
    // when another program waits to commit: this connection never waits
    // for a lock, since that program waits for main.
    Shared share(sqlite3 *main);
    // As share() while main is in a transaction; otherwise a read of the
    // reader's own, of the file as it is now, as main would read it.
    Shared read(sqlite3 *main);

    // One step of filling the cache with the pages of the index of keys
    // and titles, in key order, then of the full-text index, for while the
    // window is idle; false once the cache is full or both are read, or
    // when the reader cannot read now. Memory taken afresh costs a page
    // fault on first use, as much as the map's: once the cache is full, it
    // takes the memory of the page it uses least for each page it reads,
    // and keeps that memory when another program's write empties it.
    bool fillCache();

private:
    sqlite3 *m_db = nullptr;
    size_t m_fillStep = 0;                 // which of fillCache()'s reads goes on
    std::optional<qint64> m_filledThrough; // the last key it read
    int m_pagesFilled = 0;
};
