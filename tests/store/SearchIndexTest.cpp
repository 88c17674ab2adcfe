// The search index kept in the note file: carried by new files, built in
// the background for files without it while the search scans, rebuilt when
// it does not match its notes, kept right when other programs write the
// file, and consistent after a kill at any moment.
#include "tests/support/NoteFile.h"
#include "tests/store/SearchFile.h"

#include "store/sqlite/SqliteEngine.h"
#include "store/Dataset.h"
#include "store/NoteIndex.h"
#include "store/sqlite/searchindex/SearchIndex.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// A short note text of its own for note `i`: a few words drawn from a
// small vocabulary, so that keywords find some notes and miss others.
QByteArray noteText(int i, int words)
{
    static const QList<QByteArray> vocabulary{"春风", "明月", "江南", "故人", "Linux", "QT", "秋水", "白云",
                                              "黄鹤楼", "千里", "人间", "不知", "何处", "归来", "长安", "落花"};
    QByteArray text;
    for (int w = 0; w < words; ++w)
        text += vocabulary[(i * 7 + w * 13 + (i / 3) * w) % vocabulary.size()] + (w % 4 == 3 ? "，" : "");
    return text;
}

void addNotes(const NoteFile &file, int count, int words = 12)
{
    SearchFile raw(file.path());
    raw.exec("BEGIN");
    for (int i = 0; i < count; ++i)
        raw.addNote(QStringLiteral("t%1").arg(i), StoredValue::text(noteText(i, 3)),
                    StoredValue::text(noteText(i + 1, words)));
    raw.exec("COMMIT");
}

// The file as an older build left it: the notes, no index.
void removeIndex(const NoteFile &file)
{
    SearchFile raw(file.path(), true);
    SearchIndexTables tables(raw.handle());
    tables.exec("BEGIN");
    tables.drop();
    tables.exec("COMMIT");
}

QStringList probeKeywords()
{
    return {"春风", "明月", "江南故人", "linux", "qt", "人", "落花%长安", "春_明", "换掉了", "新来的", "千里人间", "改过的"};
}

void expectSearchesEqualScans(SqliteEngine &connection, const char *when)
{
    for (const QString &keyword : probeKeywords())
        EXPECT_EQ(indexedSearch(connection, keyword), scanSearch(connection, keyword))
            << when << ": " << keyword.toStdString();
}

// Every note as one text, to see that nothing but the index changed.
QByteArray notesOf(const NoteFile &file)
{
    return SearchFile(file.path())
        .bytes("SELECT group_concat(编号 || '|' || 类别 || '|' || coalesce(标题, '') || '|' || coalesce(内容, ''), '/') "
               "FROM (SELECT * FROM 笔记 ORDER BY 编号)");
}

// Opens the file, lets the maintainer fold what is pending, and closes it.
void foldEverything(const NoteFile &file)
{
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    SearchFile raw(file.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.integer("SELECT count(*) FROM 笔记变更") == 0; }, 30000));
}

TEST(SearchIndexOnFile, ANewFileCarriesAnIndexCoveringItsNotes)
{
    NoteFile file;
    SearchFile raw(file.path(), true);
    SearchIndexTables tables(raw.handle());
    EXPECT_EQ(tables.presence(), SearchIndexTables::Presence::Ours);
    EXPECT_EQ(tables.coveredThrough(), SearchIndexTables::everything);

    SqliteEngine connection;
    QSignalSpy progress(connection.searchIndex(), &SearchIndex::buildProgress);
    ASSERT_TRUE(waitForIndex(connection));
    EXPECT_TRUE(progress.isEmpty());
}

TEST(SearchIndexOnFile, AFileWithoutTheIndexGetsItBuiltWhileTheSearchScans)
{
    NoteFile file;
    addNotes(file, 3000, 200);
    removeIndex(file);

    SqliteEngine connection;
    QSignalSpy progress(connection.searchIndex(), &SearchIndex::buildProgress);
    connection.ensureOpen();
    EXPECT_FALSE(connection.searchIndex()->isReady());
    // The program works and writes meanwhile, and its searches are right.
    Dataset notes(connection, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记"));
    int written = 0;
    while (!connection.searchIndex()->isReady()) {
        notes.open();
        notes.insert();
        notes.setField(QStringLiteral("类别"), QStringLiteral("新%1").arg(written));
        notes.setField(QStringLiteral("标题"), QStringLiteral("新来的第%1条").arg(written++));
        notes.post();
        notes.close();
        expectSearchesEqualScans(connection, "while building");
        ASSERT_LT(written, 2000) << "the index was never built";
        QTest::qWait(50);
    }

    ASSERT_FALSE(progress.isEmpty());
    qint64 done = -1;
    for (const QList<QVariant> &signal : std::as_const(progress)) {
        EXPECT_GE(signal[0].toLongLong(), done);
        done = signal[0].toLongLong();
    }
    EXPECT_EQ(progress.first()[0].toLongLong(), 0);
    EXPECT_EQ(progress.last()[0], progress.last()[1]);
    EXPECT_GE(progress.last()[1].toLongLong(), 3000);
    expectSearchesEqualScans(connection, "built");
    EXPECT_EQ(SearchFile(file.path(), true).integrityProblem(), QString());
}

TEST(SearchIndexOnFile, ReadsWhileTheWindowIsIdleNeverWaitForAnotherProgramsLock)
{
    NoteFile file;
    addNotes(file, 3000);
    SqliteEngine connection;
    SearchFile other(file.path());
    bool locked = false;
    // Right after the engine has queued its reads for the idle window.
    QObject::connect(connection.searchIndex(), &NoteIndex::readyChanged, connection.searchIndex(), [&](bool ready) {
        if (ready && !locked) {
            other.exec("BEGIN EXCLUSIVE");
            locked = true;
        }
    });
    connection.ensureOpen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked; }, 60000));
    // A command waits up to 10 s for the lock; the idle reads must not.
    QElapsedTimer held;
    held.start();
    QTest::qWait(300);
    EXPECT_LT(held.elapsed(), 5000);
    other.exec("COMMIT");
    expectSearchesEqualScans(connection, "after the lock");
}

// The search reads the index and the notes it names on a connection of its
// own, in the snapshot that the program's connection reads; where that
// cannot be the same snapshot, it reads on the program's connection.
TEST(SearchIndexOnFile, ASearchInsideTheProgramsWriteFindsWhatItWrote)
{
    NoteFile file;
    addNotes(file, 50);
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    connection.beginImmediate();
    connection.change(QStringLiteral("INSERT INTO 笔记 (类别, 日期, 标题, 内容) "
                                     "VALUES ('外', 45000.5, '外来的笔记', '窗外的春风吹过')"),
                      {});
    // Decided by the index but for the notes written since, and checked
    // note by note.
    for (const QString &keyword : {QStringLiteral("外来"), QStringLiteral("窗外的春")}) {
        const SearchOutcome found = indexedSearch(connection, keyword);
        EXPECT_EQ(found.tags, QStringList{QStringLiteral("外")}) << keyword.toStdString();
        EXPECT_EQ(found.titles, QStringList{QStringLiteral("外来的笔记")}) << keyword.toStdString();
    }
    connection.rollback();
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("外来")).tags, QStringList());
}

TEST(SearchIndexOnFile, ASearchWhileAnotherProgramWaitsToCommitReadsOneSnapshot)
{
    NoteFile file;
    addNotes(file, 50);
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    expectSearchesEqualScans(connection, "before");
    // The program reads; the other program's commit waits for it, and
    // meanwhile no one else may begin to read.
    connection.change(QStringLiteral("BEGIN"), {});
    ASSERT_TRUE(connection.select(QStringLiteral("SELECT count(*) FROM 笔记"), {})->next());
    SearchFile other(file.path());
    sqlite3_busy_timeout(other.handle(), 0);
    other.exec("BEGIN IMMEDIATE");
    other.addNote(QStringLiteral("外"), StoredValue::text("外来的笔记"), StoredValue::text("窗外的春风吹过"));
    ASSERT_EQ(sqlite3_exec(other.handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);
    QElapsedTimer took;
    took.start();
    expectSearchesEqualScans(connection, "while the other program waits");
    for (const QString &keyword : {QStringLiteral("外来"), QStringLiteral("窗外的春")})
        EXPECT_EQ(indexedSearch(connection, keyword).tags, QStringList()) << keyword.toStdString();
    EXPECT_LT(took.elapsed(), 5000);
    // Nothing failed: a failing search has the index built again.
    EXPECT_TRUE(connection.searchIndex()->isReady());
    connection.rollback();
    other.exec("COMMIT");
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("窗外的春")).tags, QStringList{QStringLiteral("外")});
    expectSearchesEqualScans(connection, "after");
}

TEST(SearchIndexOnFile, ARebuildAskedForScansUntilTheIndexIsBuiltAgain)
{
    NoteFile file;
    addNotes(file, 2000, 100);
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    QSignalSpy progress(connection.searchIndex(), &SearchIndex::buildProgress);
    connection.searchIndex()->rebuild();
    EXPECT_FALSE(connection.searchIndex()->isReady());
    EXPECT_FALSE(connection.searchIndex()->statementFor(QStringLiteral("春风")).usesIndex);
    expectSearchesEqualScans(connection, "while rebuilding");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 30000));
    ASSERT_TRUE(waitForIndex(connection));
    EXPECT_EQ(progress.first()[0].toLongLong(), 0);
    EXPECT_TRUE(connection.searchIndex()->statementFor(QStringLiteral("春风")).usesIndex);
    expectSearchesEqualScans(connection, "rebuilt");
    EXPECT_EQ(SearchFile(file.path(), true).integrityProblem(), QString());
}

struct Damage {
    const char *name;
    bool needsTokenizer;
    std::function<void(const SearchFile &)> apply;
    friend void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.name; }
};

class DamagedIndex : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedIndex, IsFoundAndRebuiltWithoutTouchingTheNotes)
{
    NoteFile file;
    addNotes(file, 300);
    foldEverything(file);
    {
        SearchFile raw(file.path(), GetParam().needsTokenizer);
        GetParam().apply(raw);
    }
    const QByteArray notes = notesOf(file);

    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    // A damage only a read of the index shows: the search scans instead and
    // has the index rebuilt.
    expectSearchesEqualScans(connection, "first searches");
    ASSERT_TRUE(waitForIndex(connection));
    expectSearchesEqualScans(connection, "rebuilt");
    EXPECT_EQ(SearchFile(file.path(), true).integrityProblem(), QString());
    EXPECT_EQ(notesOf(file), notes);
}

const char *changeSomeNotes = "UPDATE 笔记 SET 内容 = '换掉了' || 编号 WHERE 编号 % 3 = 0";

INSTANTIATE_TEST_SUITE_P(
    SearchIndexOnFile, DamagedIndex,
    ::testing::Values(
        Damage{"UpdateTriggerDroppedThenNotesChanged", false,
               [](const SearchFile &raw) {
                   raw.exec("DROP TRIGGER 笔记索引_修改");
                   raw.exec(changeSomeNotes);
               }},
        Damage{"InsertTriggerDroppedThenNotesAdded", false,
               [](const SearchFile &raw) {
                   raw.exec("DROP TRIGGER 笔记索引_插入");
                   raw.exec("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('x', '新来的', '新来的笔记')");
               }},
        Damage{"NoteTableRebuiltByASchemaEditor", false,
               [](const SearchFile &raw) {
                   raw.exec("BEGIN");
                   raw.exec("CREATE TABLE 笔记_新 (编号 INTEGER PRIMARY KEY, 类别 TEXT, 日期 REAL, 标题 TEXT, 内容 TEXT)");
                   raw.exec("INSERT INTO 笔记_新 SELECT * FROM 笔记");
                   raw.exec("DROP TABLE 笔记");
                   raw.exec("ALTER TABLE 笔记_新 RENAME TO 笔记");
                   raw.exec("COMMIT");
                   raw.exec(changeSomeNotes);
               }},
        Damage{"IndexOfAnEarlierBuild", false,
               [](const SearchFile &raw) { raw.exec("UPDATE 笔记索引状态 SET 版本 = 1"); }},
        Damage{"IndexOfALaterBuild", false,
               [](const SearchFile &raw) { raw.exec("UPDATE 笔记索引状态 SET 版本 = 3"); }},
        Damage{"RecordedChangesLost", false,
               [](const SearchFile &raw) {
                   raw.exec("DELETE FROM 笔记 WHERE 编号 % 5 = 0");
                   raw.exec("DELETE FROM 笔记变更");
               }},
        Damage{"IndexRowsLost", false,
               [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_docsize WHERE id % 7 = 0"); }},
        Damage{"IndexPagesLost", false,
               [](const SearchFile &raw) {
                   raw.exec("DELETE FROM 笔记索引_data WHERE id > 10");
                   raw.exec(changeSomeNotes);
               }},
        Damage{"IndexPagesLostNothingPending", false,
               [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_data WHERE id > 10"); }},
        Damage{"IndexEmptied", true,
               [](const SearchFile &raw) { raw.exec("INSERT INTO 笔记索引 (笔记索引) VALUES ('delete-all')"); }},
        Damage{"FullTextTableDropped", true, [](const SearchFile &raw) { raw.exec("DROP TABLE 笔记索引"); }},
        Damage{"EnginesOwnTableDropped", false,
               [](const SearchFile &raw) { raw.exec("DROP TABLE 笔记索引_docsize"); }}),
    [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

// Another program changes the index's parts while this program keeps the
// index, or while it is closed; then it writes notes. Whatever it did, the
// search finds what the scan finds, at once and after a restart, and the
// index, once rebuilt, agrees with the notes and keeps no old text.
struct Tampering {
    const char *name;
    std::function<void(const SearchFile &)> apply;
    // Seen only by comparing the whole index with the notes: the search
    // trusts the index until the check that runs at an idle moment.
    bool rowsOnly = false;
    // Done while the index is being built.
    bool midBuild = false;
};

enum class Moment { WhileRunning, WhileClosed };

// What another program does to the schema, as the engine's guide to
// schema changes it does not make itself describes.
void editSchema(const SearchFile &raw, const char *sql)
{
    const qint64 version = raw.integer("PRAGMA schema_version");
    raw.exec("BEGIN");
    raw.exec("PRAGMA writable_schema = ON");
    raw.exec(sql);
    raw.exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
    raw.exec("PRAGMA writable_schema = OFF");
    raw.exec("COMMIT");
}

class TamperedIndex : public ::testing::TestWithParam<std::tuple<Tampering, Moment>> {};

TEST_P(TamperedIndex, SearchesEqualTheScanAndTheIndexIsRebuilt)
{
    const Tampering &tampering = std::get<0>(GetParam());
    const bool running = std::get<1>(GetParam()) == Moment::WhileRunning;
    NoteFile file;
    if (tampering.midBuild) {
        addNotes(file, 3000, 200);
        removeIndex(file);
    } else {
        addNotes(file, 300);
        foldEverything(file);
    }
    auto connection = std::make_unique<SqliteEngine>();
    if (tampering.midBuild) {
        QSignalSpy progress(connection->searchIndex(), &SearchIndex::buildProgress);
        connection->ensureOpen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last()[0].toLongLong() > 0; }, 30000));
        ASSERT_FALSE(connection->searchIndex()->isReady()) << "built before the tampering";
    } else {
        ASSERT_TRUE(waitForIndex(*connection));
    }
    if (!running)
        connection.reset();
    {
        SearchFile raw(file.path());
        tampering.apply(raw);
        raw.exec("UPDATE 笔记 SET 内容 = '换掉了' || 编号 WHERE 编号 % 3 = 0");
        raw.exec("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES ('外', 45000.5, '新来的', '新来的笔记')");
    }
    const QByteArray notes = notesOf(file);
    if (!running) {
        connection = std::make_unique<SqliteEngine>();
        connection->ensureOpen();
    }
    if (tampering.rowsOnly)
        connection->searchIndex()->check();
    expectSearchesEqualScans(*connection, "after the tampering");
    ASSERT_TRUE(waitForIndex(*connection));
    expectSearchesEqualScans(*connection, "rebuilt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return SearchFile(file.path()).integer("SELECT count(*) FROM 笔记变更") == 0; },
                                30000));

    connection = std::make_unique<SqliteEngine>();
    connection->ensureOpen();
    expectSearchesEqualScans(*connection, "after a restart");
    ASSERT_TRUE(waitForIndex(*connection));
    expectSearchesEqualScans(*connection, "after a restart, ready");
    connection.reset();
    EXPECT_EQ(SearchFile(file.path(), true).integrityProblem(), QString());
    EXPECT_EQ(notesOf(file), notes);
}

INSTANTIATE_TEST_SUITE_P(
    SearchIndexOnFile, TamperedIndex,
    ::testing::Combine(
        ::testing::Values(
            Tampering{"TermPagesForgotten", [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_idx"); }, true},
            Tampering{"PagesDeleted",
                      [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_data WHERE id > 10"); }},
            Tampering{"NoteSizesDeleted",
                      [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_docsize WHERE id % 7 = 0"); }, true},
            Tampering{"SettingsDeleted", [](const SearchFile &raw) { raw.exec("DELETE FROM 笔记索引_config"); }},
            Tampering{"DataAndSettingsEmptied",
                      [](const SearchFile &raw) {
                          raw.exec("DELETE FROM 笔记索引_data");
                          raw.exec("DELETE FROM 笔记索引_config");
                      }},
            Tampering{"ChangeRecordsDeleted",
                      [](const SearchFile &raw) {
                          raw.exec("BEGIN");
                          raw.exec("UPDATE 笔记 SET 标题 = '改过的' || 编号 WHERE 编号 % 4 = 1");
                          raw.exec("DELETE FROM 笔记 WHERE 编号 % 5 = 0");
                          raw.exec("DELETE FROM 笔记变更");
                          raw.exec("COMMIT");
                      },
                      true},
            Tampering{"MarkedCompleteMidBuild",
                      [](const SearchFile &raw) { raw.exec("UPDATE 笔记索引状态 SET 已建到 = 9223372036854775807"); },
                      false, true},
            Tampering{"TriggerDropped", [](const SearchFile &raw) { raw.exec("DROP TRIGGER 笔记索引_修改"); }},
            Tampering{"TriggerDroppedAndMadeAgain",
                      [](const SearchFile &raw) {
                          const QByteArray trigger =
                              raw.bytes(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '笔记索引_修改'"));
                          raw.exec("DROP TRIGGER 笔记索引_修改");
                          raw.exec("UPDATE 笔记 SET 标题 = '改过的' || 编号 WHERE 编号 % 4 = 1");
                          raw.exec(trigger.constData());
                      }},
            Tampering{"IndexOfAnotherVersion",
                      [](const SearchFile &raw) {
                          editSchema(raw, "UPDATE sqlite_master SET sql = replace(sql, 'quorvane_bigram', "
                                          "'quorvane_bigram_2') WHERE name = '笔记索引'");
                      }}),
        ::testing::Values(Moment::WhileRunning, Moment::WhileClosed)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) == Moment::WhileRunning ? "_WhileRunning" : "_WhileClosed");
    });

// Another program writes through its own sqlite3, without the tokenizer.
struct OtherProgram {
    const char *name;
    QString program;
    std::function<QStringList(const QString &path, const QString &sql)> arguments;
    friend void PrintTo(const OtherProgram &other, std::ostream *out) { *out << other.name; }
};

class WrittenByAnotherProgram : public ::testing::TestWithParam<OtherProgram> {
protected:
    void run(const QString &sql)
    {
        QProcess process;
        process.start(GetParam().program, GetParam().arguments(m_file.path(), sql));
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    QStringList found(const QString &keyword)
    {
        const SearchOutcome outcome = indexedSearch(m_connection, keyword);
        EXPECT_EQ(outcome, scanSearch(m_connection, keyword)) << keyword.toStdString();
        return outcome.tags;
    }

    NoteFile m_file;
    SqliteEngine m_connection;
};

TEST_P(WrittenByAnotherProgram, NotesAreFoundChangedAndGoneInTheNextSearch)
{
    addNotes(m_file, 50);
    ASSERT_TRUE(waitForIndex(m_connection));
    EXPECT_EQ(found("外来"), QStringList());

    run("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES ('外', 45000.5, '外来的笔记', '窗外的春风吹过')");
    EXPECT_EQ(found("外来"), QStringList{"外"});
    EXPECT_EQ(found("窗外的春"), QStringList{"外"});

    run("UPDATE 笔记 SET 内容 = '门前的秋月' WHERE 类别 = '外'");
    EXPECT_EQ(found("窗外的春"), QStringList());
    EXPECT_EQ(found("门前的秋月"), QStringList{"外"});

    run("DELETE FROM 笔记 WHERE 类别 = '外'");
    EXPECT_EQ(found("门前的秋月"), QStringList());
    EXPECT_EQ(found("外来"), QStringList());

    // Once folded, the same.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SearchFile(m_file.path()).integer("SELECT count(*) FROM 笔记变更") == 0; }, 30000));
    EXPECT_EQ(found("外来"), QStringList());
    EXPECT_EQ(SearchFile(m_file.path(), true).integrityProblem(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    SearchIndexOnFile, WrittenByAnotherProgram,
    ::testing::Values(
        // Waiting for the file as long as the program does: any two writers
        // of one file take turns.
        OtherProgram{"Sqlite3Shell", QStringLiteral("sqlite3"),
                     [](const QString &path, const QString &sql) {
                         return QStringList{QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), path, sql};
                     }},
        OtherProgram{"Python", QStringLiteral("python3"),
                     [](const QString &path, const QString &sql) {
                         return QStringList{QStringLiteral("-c"),
                                            QStringLiteral("import sqlite3, sys\n"
                                                           "db = sqlite3.connect(sys.argv[1])\n"
                                                           "db.execute(sys.argv[2])\n"
                                                           "db.commit()\n"),
                                            path, sql};
                     }}),
    [](const ::testing::TestParamInfo<OtherProgram> &info) { return std::string(info.param.name); });

TEST(SearchIndexOnFile, ASecondRunningCopyFindsWhatTheFirstWrites)
{
    NoteFile file;
    addNotes(file, 100);
    SqliteEngine writer;
    SqliteEngine searcher;
    ASSERT_TRUE(waitForIndex(writer));
    ASSERT_TRUE(waitForIndex(searcher));
    Dataset notes(writer, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记"));
    for (int i = 0; i < 30; ++i) {
        notes.open();
        notes.insert();
        notes.setField(QStringLiteral("类别"), QStringLiteral("w%1").arg(i));
        notes.setField(QStringLiteral("内容"), QStringLiteral("新来的第%1条").arg(i));
        notes.post();
        notes.close();
        EXPECT_EQ(indexedSearch(searcher, QStringLiteral("新来的第%1条").arg(i)).tags,
                  QStringList{QStringLiteral("w%1").arg(i)});
        expectSearchesEqualScans(searcher, "while the other copy writes");
    }
}

// A pattern the index cannot decide is checked note by note on its
// candidates, each costing about what three notes cost the scan: when more
// than a third of the notes are candidates, the search leaves it to the
// scan, whether the candidates come from one term of the index or from
// several.
TEST(SearchIndexOnFile, LeavesToTheScanAPatternThatMostNotesMightMatch)
{
    NoteFile file;
    std::vector<qint64> all;
    std::vector<qint64> tower;
    {
        SearchFile raw(file.path());
        raw.exec("BEGIN");
        for (int i = 0; i < 30; ++i) {
            const QByteArray content = i % 10 == 0 ? "人间有黄鹤楼" : "人间秋水";
            all.push_back(raw.addNote(QStringLiteral("t"), StoredValue::text("标题"), StoredValue::text(content)));
            if (i % 10 == 0)
                tower.push_back(all.back());
        }
        raw.exec("COMMIT");
    }
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    struct Case {
        const char *keyword;
        SearchIndex::Answer answer;
        std::vector<qint64> keys;
    };
    const Case cases[] = {
        {"人", SearchIndex::Answer::Keys, all},       // decided by the index: never left to the scan
        {"人_", SearchIndex::Answer::Scan, {}},       // one term, in every note
        {"人_间", SearchIndex::Answer::Scan, {}},     // two terms, both in every note
        {"黄鹤_", SearchIndex::Answer::Keys, tower},  // one term, in a tenth of them
        {"黄_楼", SearchIndex::Answer::Keys, tower},  // two terms
        {"人间有黄鹤楼", SearchIndex::Answer::Keys, tower},
    };
    for (const Case &c : cases) {
        std::vector<qint64> keys;
        EXPECT_EQ(connection.searchIndex()->findKeys(QString::fromUtf8(c.keyword), keys), c.answer) << c.keyword;
        EXPECT_EQ(keys, c.keys) << c.keyword;
    }
}

// Folding the change of a very long note holds the file for seconds: a
// save meanwhile takes the file from it at once, and the change is folded
// afterwards.
TEST(SearchIndexOnFile, ASaveTakesTheFileFromTheIndexFoldingAVeryLongNote)
{
    NoteFile file;
    addNotes(file, 20);
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    QString content;
    while (content.size() < 5'000'000)
        content += QStringLiteral("第%1行 很长的一段话 long line\n").arg(content.size());
    Dataset notes(connection, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记"));
    const auto save = [&](const QString &tag, const QString &text) {
        notes.open();
        notes.insert();
        notes.setField(QStringLiteral("类别"), tag);
        notes.setField(QStringLiteral("内容"), text);
        notes.post();
        notes.close();
    };
    save(QStringLiteral("长"), content);

    SearchFile probe(file.path());
    sqlite3_busy_timeout(probe.handle(), 0);
    // Once the index's upkeep holds the file for the long note.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (sqlite3_exec(probe.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY)
                return true;
            probe.exec("ROLLBACK");
            return false;
        },
        30000));
    // From here on the probe only reads, and waits for the upkeep's commits.
    sqlite3_busy_timeout(probe.handle(), 10000);
    // Given back, not taken for damage: never built anew.
    QSignalSpy building(connection.searchIndex(), &NoteIndex::buildProgress);
    save(QStringLiteral("短"), QStringLiteral("短短的一条"));
    const char *longNotePending = "SELECT count(*) FROM 笔记变更 WHERE 种类 < 2 AND 编号 = (SELECT 编号 FROM 笔记 WHERE 类别 = '长')";
    EXPECT_EQ(probe.integer(longNotePending), 1) << "the save waited until the long note was folded";

    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.integer("SELECT count(*) FROM 笔记变更 WHERE 种类 < 2") == 0; }, 120000));
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("很长的一段话")).tags, QStringList{QStringLiteral("长")});
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("短短的")).tags, QStringList{QStringLiteral("短")});
    EXPECT_EQ(building.count(), 0);
}

// The kill tests run a child process on the file and kill it.
class KilledWhileWorkingOnFile : public ::testing::Test {
protected:
    // Kills the child once `due` holds (checked every few milliseconds
    // after it began), or after `afterMs`.
    void runAndKill(const char *mode, int afterMs, const std::function<bool()> &due = {})
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(INDEX_KILL_CHILD), {QString::fromLatin1(mode), m_file.dir()});
        ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child never began";
        if (due)
            ASSERT_TRUE(QTest::qWaitFor(due, afterMs)) << "the moment to kill never came";
        else
            QTest::qWait(afterMs);
        ASSERT_EQ(child.state(), QProcess::Running) << "the child ended on its own";
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    }

    NoteFile m_file;
};

TEST_F(KilledWhileWorkingOnFile, WritesLeaveTheIndexConsistentWithTheNotes)
{
    addNotes(m_file, 200);
    int midTransaction = 0;
    for (const int afterMs : {150, 300, 500, 700, 900, 1100, 1300, 1600}) {
        runAndKill("write", afterMs);
        // A journal left behind: the kill came inside a transaction.
        midTransaction += QFile::exists(m_file.path() + QStringLiteral("-journal"));
        ASSERT_EQ(SearchFile(m_file.path(), true).integrityProblem(), QString()) << "killed after " << afterMs;
    }
    EXPECT_GT(midTransaction, 0) << "no kill came inside a transaction";
    EXPECT_GT(SearchFile(m_file.path()).integer("SELECT count(*) FROM 笔记 WHERE 标题 LIKE '杀前%'"), 0);
    SqliteEngine connection;
    ASSERT_TRUE(waitForIndex(connection));
    expectSearchesEqualScans(connection, "after the kills");
    EXPECT_EQ(indexedSearch(connection, QStringLiteral("改过的")), scanSearch(connection, QStringLiteral("改过的")));
}

TEST_F(KilledWhileWorkingOnFile, ABuildGoesOnAtTheNextOpen)
{
    addNotes(m_file, 20000, 40);
    removeIndex(m_file);
    // Killed once part of the notes is indexed: their keys are 1 to 20000.
    const auto covered = [&]() -> qint64 {
        try {
            return SearchFile(m_file.path()).integer("SELECT 已建到 FROM 笔记索引状态");
        } catch (const std::runtime_error &) { // not created yet
            return 0;
        }
    };
    runAndKill("build", 60000, [&] {
        const qint64 key = covered();
        return key > 0 && key < 20000;
    });
    const qint64 coveredAtKill = covered();

    SqliteEngine connection;
    QSignalSpy progress(connection.searchIndex(), &SearchIndex::buildProgress);
    ASSERT_TRUE(waitForIndex(connection));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GE(progress.first()[0].toLongLong(), coveredAtKill) << "began again from the first note";
    expectSearchesEqualScans(connection, "built after the kill");
    EXPECT_EQ(SearchFile(m_file.path(), true).integrityProblem(), QString());
}

}
