#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/DateTimeValue.h"
#include "store/sqlite/SqliteSchema.h"
#include "store/NoteStore.h"
#include "store/postgresql/ConnectOptions.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void failOnReport(const QString &message)
{
    ADD_FAILURE() << "reported: " << message.toStdString();
}

// The notes every keyword is searched in, saved through the store.
const QList<QStringList> searchedNotes{
    {"工作", "周会纪要", "讨论 Quorvane 发布计划"},
    {"工作", "路径 C:\\temp\\x", "反斜杠 \\ 本身"},
    {"生活", "打折 100%", "商场 50_off"},
    {"生活", "Élan ÉCOLE", "ß straße STRASSE"},
    {"生活", "全角 Ｑ", "ｑｕｏｒｖａｎｅ"},
    {"学习", "中文", "中"},
    {"学习", "", ""},
    {"学习", "笔记", "短的关键字：笔、记"},
    {"学习", "正则 v1.2 (Beta)", "[x]+* ^$ a|b {2} \\d ***= (?i) A.B"},
    {"学习", "版本", "v1x2 AxB"},
};

// Keywords whose results PostgreSQL must give exactly as SQLite does:
// wildcards, a backslash, case of ASCII and of other letters, full-width
// letters, Chinese keywords of one, two and more characters, and runs with
// the characters a regular expression takes as operators.
const QStringList keywords{"", "%", "_", "__", "\\", "\\%", "\\_", "C:\\t", "50_", "100%", "quorvane", "QUORVANE",
                           "élan", "ÉLAN", "école", "STRASSE", "strasse", "ß", "ｑ", "Ｑ", "中", "笔记", "纪要",
                           "周会纪要", "笔、", "%纪_", "'", "\"", "没有", "v1.2", "a.b", "V1.2 (bETA)", "[X]+*",
                           "^$ A|B", "{2} \\D", "***= (?I)", "1X2", "的关键字"};

QStringList foundTitles(NoteStore &store, const QString &keyword)
{
    store.searchNotes(keyword);
    FoundNotes found;
    store.readFoundTitles(found);
    QStringList titles;
    for (qsizetype i = 0; i < found.size(); ++i)
        titles << found.title(i).value_or(QString());
    return titles;
}

void saveAll(NoteStore &store)
{
    for (const QStringList &note : searchedNotes)
        store.saveNewNote(note[0], QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15, 123)), note[1], note[2]);
}

TEST(PostgresqlStore, SearchFindsExactlyWhatSqliteFindsInTheSameNotes)
{
    NoteFile file;
    NoteStore server(&failOnReport);
    QTemporaryDir dir;
    const QString sqlitePath = QDir(dir.path()).filePath("秘书.mdb");
    createNoteDatabase(sqlitePath);
    NoteStore local(&failOnReport, sqlitePath);
    saveAll(server);
    saveAll(local);
    for (const QString &keyword : keywords)
        EXPECT_EQ(foundTitles(server, keyword), foundTitles(local, keyword)) << keyword.toStdString();
    // Not only equal, also right: the folding is ASCII's alone.
    EXPECT_EQ(foundTitles(server, "élan"), QStringList());
    EXPECT_EQ(foundTitles(server, "C:\\t"), QStringList{"路径 C:\\temp\\x"});
    // A dot is itself, not any character.
    EXPECT_EQ(foundTitles(server, "a.b"), QStringList{"正则 v1.2 (Beta)"});
}

TEST(PostgresqlStore, ADateKeepsEveryBitOfItsDaysAndTheMillisecond)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    const QDateTime saved(QDate(2031, 12, 31), QTime(23, 59, 59, 999));
    store.saveNewNote("工作", saved, "时间", "");
    EXPECT_EQ(file.scalar("SELECT 日期 FROM 笔记").toDouble(), DateTimeValue::fromDateTime(saved));
    store.loadNote(NoteSource::Tree, "时间");
    EXPECT_EQ(store.noteDate(NoteSource::Tree), saved);
    // A note modified keeps its date: the held row is found again by it.
    store.makeCurrentNote(NoteSource::Tree);
    store.saveChanges("工作", "时间", "改过");
    EXPECT_EQ(file.scalar("SELECT 内容 FROM 笔记").toString(), "改过");
}

TEST(PostgresqlStore, TextWithACharacterZeroIsRefusedWholeNotCutShort)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    const QString content = QString("前") + QChar(0) + QString("后");
    try {
        store.saveNewNote("工作", QDateTime::currentDateTime(), "零", content);
        ADD_FAILURE() << "saved";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(), "invalid byte sequence for encoding \"UTF8\": 0x00");
    }
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 0);
}

TEST(PostgresqlStore, TheServersMessageReachesTheUser)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    file.exec("ALTER TABLE 笔记 ADD CONSTRAINT 标题不空 CHECK (标题 <> '')");
    try {
        store.saveNewNote("工作", QDateTime::currentDateTime(), "", "x");
        ADD_FAILURE() << "saved";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(),
                  "new row for relation \"笔记\" violates check constraint \"标题不空\"");
    }
}

TEST(PostgresqlStore, ALostConnectionFailsOneCommandAndTheNextConnectsAgain)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    store.saveNewNote("工作", QDateTime::currentDateTime(), "之前", "");
    file.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
              "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_THROW(store.noteCount(), Failure);
    EXPECT_FALSE(store.isConnected());
    store.saveNewNote("工作", QDateTime::currentDateTime(), "之后", "");
    EXPECT_EQ(store.noteCount(), 2);
    EXPECT_EQ(file.rows("SELECT 标题 FROM 笔记 ORDER BY 编号"),
              (QList<QVariantList>{{"之前"}, {"之后"}}));
}

struct AddressCase {
    const char *name;
    QString location;
    QString reported;
};

void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << c.name;
}

class PostgresqlAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PostgresqlAddress, IsRefusedAtStartWithAMessageThatShowsNoPassword)
{
    QStringList reported;
    NoteStore store([&](const QString &message) { reported << message; }, GetParam().location);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(GetParam().reported)) << reported[0].toStdString();
    EXPECT_FALSE(reported[0].contains("geheim"));
    EXPECT_FALSE(store.isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Store, PostgresqlAddress,
    ::testing::Values(
        AddressCase{"PasswordInTheAddress", "postgresql://anna:geheim@127.0.0.1:1/notes",
                    "笔记数据库的地址中不能写密码"},
        AddressCase{"PasswordAsAParameter", "postgresql://anna@127.0.0.1:1/notes?password=geheim",
                    "笔记数据库的地址中不能写密码"},
        AddressCase{"Malformed", "postgresql://anna@127.0.0.1/notes?no_such_parameter=1",
                    "笔记数据库的地址不是可用的 PostgreSQL 地址"},
        AddressCase{"NoServerThere", "postgresql://anna@127.0.0.1:1/notes",
                    "连不上笔记数据库服务器；下一个命令会再试一次。\n"
                    "connection to server at \"127.0.0.1\", port 1 failed"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PostgresqlStore, ARenameWhileAnotherProgramSavesIntoTheCategoryMovesThatNoteToo)
{
    NoteFile file;
    file.addCategory("旧");
    file.addNote("旧", "已有", "");
    // Another program's save, under way: inserted, not yet committed.
    file.exec("BEGIN");
    file.exec("INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES (?, ?, ?, ?)", {"旧", 45000.5, "同时保存", ""});
    std::thread renamer([location = file.location()] {
        NoteStore store(&failOnReport, location);
        store.loadCategory("旧");
        store.renameCategory("新");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    file.exec("COMMIT");
    renamer.join();
    EXPECT_EQ(file.rows("SELECT 类别 FROM 类别"), (QList<QVariantList>{{"新"}}));
    EXPECT_EQ(file.rows("SELECT 类别, 标题 FROM 笔记 ORDER BY 编号"),
              (QList<QVariantList>{{"新", "已有"}, {"新", "同时保存"}}));
}

// The titles LIKE itself finds, in key order: what every search must give.
QStringList likeTitles(const NoteFile &file, const QString &keyword)
{
    QStringList titles;
    for (const QVariantList &row :
         file.rows("SELECT 标题 FROM 笔记 WHERE lower(标题 COLLATE \"C\") LIKE lower(? COLLATE \"C\") ESCAPE '' "
                   "OR lower(内容 COLLATE \"C\") LIKE lower(? COLLATE \"C\") ESCAPE '' ORDER BY 编号",
                   {"%" + keyword + "%", "%" + keyword + "%"}))
        titles << row[0].toString();
    return titles;
}

// Decided by the index (one and two characters), narrowed by it (longer
// keywords, patterns with runs), and left to LIKE (no run at all).
const QStringList indexedKeywords{"中", "记", "笔记", "Li", "LINUX", "内核", "新内容", "旧", "x",   " ", "ß", "s",
                                  "负", "核_", "_核", "linux%内", "%", "_", "没有", "\"", "\\", "{", ",",
                                  "😀", "😀人", "_😀", "ABCD", "cd bc", "AB中"};

TEST(PostgresqlStore, TheSearchIndexFollowsEveryWriterNotOnlyTheProgram)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    saveAll(store);
    // A script's writes: a new note, a content and a title changed, a key
    // changed, a note deleted, and text the index must quote.
    file.exec("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', 'Linux 内核', '旧内容 {a,\"b\"} \\ x')");
    file.exec("UPDATE 笔记 SET 内容 = '新内容' WHERE 标题 = '中文'");
    file.exec("UPDATE 笔记 SET 标题 = '内核笔记' WHERE 标题 = '笔记'");
    file.exec("UPDATE 笔记 SET 编号 = 编号 + 1000 WHERE 标题 = '周会纪要'");
    file.exec("DELETE FROM 笔记 WHERE 标题 = '打折 100%'");
    file.exec("UPDATE 笔记 SET 内容 = 'plain' WHERE 标题 = 'Élan ÉCOLE'");
    file.exec("INSERT INTO 笔记 (编号, 类别, 标题, 内容) VALUES (-5, '工作', '负', 'ß 中')");
    file.exec("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('生活', '表情', '笑😀人')");
    // Every pair of "abcd" is there, but not in one run of ASCII characters.
    file.exec("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', '字母', 'ab中cd bc')");
    for (const QString &keyword : indexedKeywords)
        EXPECT_EQ(foundTitles(store, keyword), likeTitles(file, keyword)) << keyword.toStdString();
    EXPECT_EQ(foundTitles(store, "内核"), (QStringList{"内核笔记", "Linux 内核"}));
    EXPECT_EQ(foundTitles(store, "ß"), QStringList{"负"});
    EXPECT_EQ(foundTitles(store, "ABCD"), QStringList());
    EXPECT_EQ(foundTitles(store, "cd bc"), QStringList{"字母"});
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记字组").toInt(), file.scalar("SELECT count(*) FROM 笔记").toInt());

    // Emptied at once, and filled again under the same keys.
    file.exec("TRUNCATE 笔记");
    EXPECT_EQ(foundTitles(store, "中"), QStringList());
    file.exec("INSERT INTO 笔记 (编号, 类别, 标题, 内容) VALUES (-5, '工作', '又一个', '中')");
    EXPECT_EQ(foundTitles(store, "中"), QStringList{"又一个"});
    EXPECT_EQ(foundTitles(store, "ß"), QStringList());
}

// A note too long for a save to list its characters in time is read by
// LIKE at every search instead, whether the index decides or narrows.
TEST(PostgresqlStore, ANoteTooLongForTheIndexIsStillFoundByEverySearch)
{
    NoteFile file;
    NoteStore store(&failOnReport);
    saveAll(store);
    const QString filler(100'000, QChar(u'x'));
    store.saveNewNote("工作", QDateTime::currentDateTime(), "长", filler + "罕见的词 Quorvane");
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记字组 WHERE 字组 IS NULL").toInt(), 1);
    const QStringList keywords{"罕", "罕见", "罕见的词", "罕_的", "quorvane", "x", "xx", "没有"};
    for (const QString &keyword : keywords)
        EXPECT_EQ(foundTitles(store, keyword), likeTitles(file, keyword)) << keyword.toStdString();
    EXPECT_EQ(foundTitles(store, "罕"), QStringList{"长"});
    // Short again, it is listed again; deleted, it is gone from both.
    file.exec("UPDATE 笔记 SET 内容 = '罕见' WHERE 标题 = '长'");
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记字组 WHERE 字组 IS NULL").toInt(), 0);
    for (const QString &keyword : keywords)
        EXPECT_EQ(foundTitles(store, keyword), likeTitles(file, keyword)) << keyword.toStdString();
    file.exec("UPDATE 笔记 SET 内容 = ? WHERE 标题 = '长'", {filler});
    file.exec("DELETE FROM 笔记 WHERE 标题 = '长'");
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记单字 WHERE 位图 <> B'0'::bit(1024) AND 字 = ''").toInt(), 0);
    EXPECT_EQ(foundTitles(store, "x"), likeTitles(file, "x"));
}

// An index made before it kept the notes' runs of ASCII characters: a
// keyword of ASCII characters has its candidates' content checked instead.
TEST(PostgresqlStore, AnIndexWithoutTheAsciiRunsChecksTheContentInstead)
{
    NoteFile file;
    file.exec("DROP FUNCTION \"笔记_含字母\"(text[], text)");
    NoteStore store(&failOnReport);
    saveAll(store);
    file.exec("INSERT INTO 笔记 (类别, 标题, 内容) VALUES ('工作', '字母', 'ab中cd bc')");
    for (const QString &keyword : indexedKeywords)
        EXPECT_EQ(foundTitles(store, keyword), likeTitles(file, keyword)) << keyword.toStdString();
    EXPECT_EQ(foundTitles(store, "cd bc"), QStringList{"字母"});
}

TEST(PostgresqlStore, ADatabaseWithoutTheSearchIndexIsSearchedByLikeAlone)
{
    NoteFile file;
    // As an earlier version made it.
    file.exec("DROP FUNCTION \"笔记字组_跟随\"(), \"笔记字组_清空\"() CASCADE");
    file.exec("DROP FUNCTION \"笔记_含字组\"(text[])");
    file.exec("DROP TABLE 笔记字组, 笔记单字");
    NoteStore store(&failOnReport);
    saveAll(store);
    for (const QString &keyword : indexedKeywords)
        EXPECT_EQ(foundTitles(store, keyword), likeTitles(file, keyword)) << keyword.toStdString();
}

// The grants README gives each person: the trigger keeps the index with its
// owner's rights, and the person can read it but not write it.
TEST(PostgresqlStore, APersonWithTheGrantsSavesAndSearchesButCannotWriteTheIndex)
{
    NoteFile file;
    const QString role = "person_" + QUuid::createUuid().toString(QUuid::Id128);
    file.exec(QString("CREATE ROLE %1 LOGIN").arg(role));
    const auto dropRole = qScopeGuard([&] {
        file.exec(QString("DROP OWNED BY %1").arg(role));
        file.exec(QString("DROP ROLE %1").arg(role));
    });
    file.exec(QString("GRANT SELECT, INSERT, UPDATE, DELETE ON 类别, 笔记 TO %1").arg(role));
    file.exec(QString("GRANT USAGE ON SEQUENCE 类别_编号_seq, 笔记_编号_seq TO %1").arg(role));
    file.exec(QString("GRANT SELECT ON 笔记字组, 笔记单字 TO %1").arg(role));
    QString location = file.location();
    location.replace("//postgres@", "//" + role + "@");
    {
        NoteStore store(&failOnReport, location);
        saveAll(store);
        store.loadNote(NoteSource::Tree, "中文");
        store.makeCurrentNote(NoteSource::Tree);
        store.saveChanges("学习", "中文", "改成了英文");
        EXPECT_EQ(foundTitles(store, "英文"), QStringList{"中文"});
        EXPECT_EQ(foundTitles(store, "笔记"), likeTitles(file, "笔记"));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", role);
    db.setConnectOptions(postgresqlConnectOptions(location));
    ASSERT_TRUE(db.open());
    QSqlQuery write(db);
    for (const char *statement : {"UPDATE 笔记字组 SET 字组 = '{}'", "DELETE FROM 笔记单字"}) {
        EXPECT_FALSE(write.exec(statement));
        EXPECT_TRUE(write.lastError().databaseText().contains("permission denied"))
            << write.lastError().databaseText().toStdString();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(role);
}

}
