#include "tests/support/NoteFile.h"

#include "store/sqlite/SqliteSchema.h"
#include "store/NoteStore.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ImportRun {
    int status = -1;
    QString output;
};

ImportRun runImport(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUORVANE_IMPORT_TOOL), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

const QString allNotes = "SELECT 类别, 日期, 标题, 内容 FROM 笔记 ORDER BY 编号";

TEST(ImportToPostgresql, CopiesTheWindowsEditionsFileAndTheProgramOpensIt)
{
    NoteFile file;
    file.emptyDatabase();
    const ImportRun run = runImport({LEGACY_SMALL_FIXTURE, file.location()});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("写入：类别 6 行，笔记 11 行")) << run.output.toStdString();
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 类别").toInt(), 6);
    NoteStore store([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    EXPECT_EQ(store.noteCount(), 11);
}

TEST(ImportToPostgresql, CopiesANotesFileRowForRowDatesToTheBit)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("秘书.mdb");
    createNoteDatabase(path);
    {
        NoteStore local([](const QString &message) { ADD_FAILURE() << message.toStdString(); }, path);
        local.addCategory("工作");
        local.saveNewNote("工作", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), "闰日\r\n两行", "内容 'quote' \\");
        local.saveNewNote("", QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0, 1)), "", "");
    }
    NoteFile file;
    file.emptyDatabase();
    const ImportRun run = runImport({path, file.location()});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();

    const QList<QVariantList> imported = file.rows(allNotes);
    ASSERT_EQ(imported.size(), 2);
    const QString name = "imported-from";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(allNotes));
        for (const QVariantList &row : imported) {
            ASSERT_TRUE(query.next());
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(row[i].toString(), query.value(i).toString()) << i;
            EXPECT_EQ(row[1].toDouble(), query.value(1).toDouble()); // every bit
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(ImportToPostgresql, RefusesADatabaseThatHasNotesAndChangesNothing)
{
    NoteFile file;
    file.addCategory("已有");
    const ImportRun run = runImport({LEGACY_SMALL_FIXTURE, file.location()});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.output.contains("已经有笔记表")) << run.output.toStdString();
    EXPECT_EQ(file.rows("SELECT 类别 FROM 类别"), (QList<QVariantList>{{"已有"}}));
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 0);
}

TEST(ImportToPostgresql, RefusesAPasswordInTheAddressAndNeverPrintsIt)
{
    NoteFile file;
    file.emptyDatabase();
    QString withPassword = file.location();
    withPassword.replace("postgres@", "postgres:geheim@");
    const ImportRun run = runImport({LEGACY_SMALL_FIXTURE, withPassword});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.contains("地址中不能写密码")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("geheim"));
    EXPECT_TRUE(file.rows("SELECT 1 FROM pg_tables WHERE tablename = '笔记'").isEmpty());
}

}
