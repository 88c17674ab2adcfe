// Opening the note database: what the file must be, what a failure says,
// and that a failure never changes or creates the file.
#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/NoteStore.h"
#include "store/sqlite/SqliteEngine.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A working directory for one test, holding whatever "秘书.mdb" it is given.
class WorkingDir {
public:
    WorkingDir() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WorkingDir() { QDir::setCurrent(m_previous); }
    QString file() const { return m_dir.filePath("秘书.mdb"); }
    void write(const QByteArray &bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

struct OpenCase {
    const char *name;
    QByteArray contents; // empty with `exists` false: no file at all
    bool exists;
    QString message;
    friend void PrintTo(const OpenCase &c, std::ostream *out) { *out << c.name; }
};

class OpeningABadFile : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpeningABadFile, FailsAtConnectWithTheEngineMessageAndLeavesTheFileAlone)
{
    const OpenCase &c = GetParam();
    WorkingDir dir;
    if (c.exists)
        dir.write(c.contents);
    QStringList reported;
    NoteStore data([&](const QString &message) { reported << message; });
    EXPECT_EQ(reported, QStringList{c.message});
    EXPECT_FALSE(data.isConnected());
    EXPECT_EQ(QFile::exists(dir.file()), c.exists);
    if (c.exists) {
        EXPECT_EQ(contentsOf(dir.file()), c.contents);
    }

    // Every later use tries again and fails the same way.
    try {
        QStringList names;
        data.rereadCategoryNames(names);
        ADD_FAILURE() << "opened";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), c.message);
    }
    EXPECT_EQ(QFile::exists(dir.file()), c.exists);
}

QByteArray emptySqliteDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "empty");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec("CREATE TABLE 类别 (类别 TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("empty");
    return contentsOf(path);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionOnFile, OpeningABadFile,
    ::testing::Values(OpenCase{"Missing", {}, false, "unable to open database file"},
                      OpenCase{"Empty", {}, true, "no such table: 类别"},
                      OpenCase{"NotADatabase", QByteArray(4096, 'x'), true, "file is not a database"},
                      OpenCase{"WithoutTheNoteTable", emptySqliteDatabase(), true, "no such table: 笔记"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectionOnFile, OpensOnceTheFileIsThere)
{
    WorkingDir dir;
    QStringList reported;
    NoteStore data([&](const QString &message) { reported << message; });
    ASSERT_EQ(reported.size(), 1);
    QFile::copy(NoteFile().path(), dir.file());
    QDir::setCurrent(QFileInfo(dir.file()).path());
    QStringList names;
    data.rereadCategoryNames(names);
    EXPECT_TRUE(data.isConnected());
    EXPECT_EQ(names, QStringList());
}

TEST(ConnectionOnFile, AReadOnlyFileIsReadButRefusesWritesUnchanged)
{
    NoteFile file;
    file.addCategory("工作");
    QFile::setPermissions(file.path(), QFile::ReadOwner | QFile::ReadUser);
    if (QFileInfo(file.path()).isWritable())
        GTEST_SKIP() << "running with permission to write any file";
    const QByteArray before = contentsOf(file.path());
    NoteStore data([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    QStringList names;
    data.rereadCategoryNames(names);
    EXPECT_EQ(names, QStringList{"工作"});
    EXPECT_THROW(data.addCategory("新"), Failure);
    EXPECT_EQ(contentsOf(file.path()), before);
}

// A saved note must be on disk when the save returns, also across a power
// cut: the rollback journal's removal is what commits a write, and only the
// EXTRA level syncs the directory after it.
TEST(ConnectionOnFile, WritesWithARollbackJournalThatIsSyncedAwayWithItsDirectory)
{
    NoteFile file;
    SqliteEngine connection;
    const std::unique_ptr<RowCursor> synchronous = connection.select("PRAGMA synchronous", {});
    ASSERT_TRUE(synchronous->next());
    EXPECT_EQ(synchronous->value(0).toInt(), 3);
    const std::unique_ptr<RowCursor> journal = connection.select("PRAGMA journal_mode", {});
    ASSERT_TRUE(journal->next());
    EXPECT_EQ(journal->value(0).toString(), QString("delete"));
}

// On a local disk the file is read through a memory map (the tests' own
// folder is on one); a share or a FUSE file system is read as before.
TEST(ConnectionOnFile, ReadsAFileOnALocalDiskThroughAMap)
{
    NoteFile file;
    SqliteEngine connection;
    const std::unique_ptr<RowCursor> mapped = connection.select("PRAGMA mmap_size", {});
    ASSERT_TRUE(mapped->next());
    EXPECT_GT(mapped->value(0).toLongLong(), 1'000'000'000);
    // Writes still go through the journal and land in the file.
    connection.change("INSERT INTO 类别 (类别) VALUES ('乙')", {});
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 类别 WHERE 类别 = '乙'").toInt(), 1);
}

TEST(ConnectionOnFile, TwoCopiesOnOneFileSeeEachOthersNotesWhenTheyReread)
{
    NoteFile file;
    NoteStore first([](const QString &) {});
    NoteStore second([](const QString &) {});
    EXPECT_EQ(first.noteCount(), 0);
    EXPECT_EQ(second.noteCount(), 0);
    first.saveNewNote("", QDateTime::currentDateTime(), "一号写的", "");
    second.saveNewNote("", QDateTime::currentDateTime(), "二号写的", "");
    EXPECT_EQ(first.noteCount(), 2);
}

TEST(ConnectionOnFile, AWritingTransactionWaitsForAnotherCopyInsteadOfFailing)
{
    NoteFile file;
    std::promise<void> locked;
    // Another copy of the program holds the write lock for a moment.
    std::thread other([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-copy");
            db.setDatabaseName(file.path());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            query.exec("BEGIN IMMEDIATE");
            query.exec("INSERT INTO 类别 (类别) VALUES ('甲')");
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            query.exec("COMMIT");
            db.close();
        }
        QSqlDatabase::removeDatabase("other-copy");
    });
    locked.get_future().wait();
    SqliteEngine connection;
    EXPECT_NO_THROW({
        connection.ensureOpen();
        connection.beginImmediate();
        connection.change("INSERT INTO 类别 (类别) VALUES ('乙')", {});
        connection.commit();
    });
    other.join();
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 类别").toInt(), 2);
}

// Another running copy that writes without pause frees the file for a few
// milliseconds between its writes: a waiting command takes one of those
// gaps instead of sleeping through them until it gives up.
TEST(ConnectionOnFile, ACommandGetsInBetweenTheWritesOfABusyCopy)
{
    NoteFile file;
    std::atomic<bool> stop = false;
    std::promise<void> started;
    std::thread other([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "busy-copy");
            db.setDatabaseName(file.path());
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            for (int round = 0; !stop && round < 1000; ++round) {
                query.exec("BEGIN IMMEDIATE");
                query.exec("INSERT INTO 类别 (类别) VALUES ('甲')");
                if (round == 0)
                    started.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                query.exec("COMMIT");
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("busy-copy");
    });
    started.get_future().wait();
    SqliteEngine connection;
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW({
            connection.beginImmediate();
            connection.change("INSERT INTO 类别 (类别) VALUES ('乙')", {});
            connection.commit();
        }) << i;
    stop = true;
    other.join();
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 类别 WHERE 类别 = '乙'").toInt(), 10);
}

}
