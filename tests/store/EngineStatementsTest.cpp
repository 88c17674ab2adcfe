// The statements a dataset keeps prepared between opens: reused with new
// values, given back clean after a failure, and finalized before the
// connection closes, so that the file is really let go.
#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/sqlite/SqliteEngine.h"
#include "store/Dataset.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString byCategory = QStringLiteral("select * from 笔记 where 类别=? order by 类别");

// How many of this process's file descriptors refer to `path`.
int descriptorsOn(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

// The titles an open reads, in text order: the engine's order is not the point.
QStringList titles(Dataset &notes, const QVariantList &values)
{
    notes.setStatement(byCategory, values);
    notes.open();
    QStringList read;
    for (int i = 0, n = notes.rowCount(); i < n; ++i, notes.next())
        read << notes.fieldText(QStringLiteral("标题"));
    read.sort();
    return read;
}

TEST(EngineStatementsOnFile, AKeptStatementReadsEachOpensOwnValues)
{
    NoteFile file;
    file.addNote("工作", "甲", "一");
    file.addNote("生活", "乙", "二");
    file.addNote("生活", "丙", "三");
    SqliteEngine connection;
    Dataset notes(connection, QStringLiteral("QBZ"), Dataset::Kind::Query);
    notes.setReadFields({QStringLiteral("标题")});

    EXPECT_EQ(titles(notes, {"工作"}), QStringList({"甲"}));
    EXPECT_EQ(titles(notes, {"生活"}), QStringList({"丙", "乙"}));
    // A failed open gives its statement back unbound and ready.
    EXPECT_THROW(
        try { titles(notes, {}); } catch (const Failure &f) {
            EXPECT_EQ(f.message(), "Parameter count mismatch");
            throw;
        },
        Failure);
    EXPECT_FALSE(notes.isOpen());
    EXPECT_EQ(titles(notes, {"没有"}), QStringList());
    EXPECT_EQ(titles(notes, {"工作"}), QStringList({"甲"}));
}

TEST(EngineStatementsOnFile, ALongChineseTextKeepsNoMoreRoomThanItNeeds)
{
    NoteFile file;
    const QString content = QString(QStringLiteral("春眠不觉晓，处处闻啼鸟。")).repeated(20000);
    file.addNote("工作", "长文", content);
    SqliteEngine connection;
    Dataset note(connection, QStringLiteral("ADOQuery1"), Dataset::Kind::Query);
    note.setStatement(QStringLiteral("select * from 笔记 where 标题=?"), {"长文"});
    note.open();
    const QString read = note.fieldText(QStringLiteral("内容"));
    EXPECT_EQ(read, content);
    // Decoded from three bytes a character, not held in room for one a byte.
    EXPECT_LT(read.capacity(), content.size() + content.size() / 4);
}

TEST(EngineStatementsOnFile, ClosingTheConnectionLetsTheFileGoAndOpensAgain)
{
    NoteFile file;
    file.addNote("工作", "甲", "一");
    const int before = descriptorsOn(file.path());
    SqliteEngine connection;
    Dataset notes(connection, QStringLiteral("QBZ"), Dataset::Kind::Query);
    EXPECT_EQ(titles(notes, {"工作"}), QStringList({"甲"}));
    notes.close();
    EXPECT_GT(descriptorsOn(file.path()), before);

    connection.close();
    EXPECT_EQ(descriptorsOn(file.path()), before);

    file.addNote("工作", "乙", "二");
    EXPECT_EQ(titles(notes, {"工作"}), QStringList({"乙", "甲"}));
}

}
