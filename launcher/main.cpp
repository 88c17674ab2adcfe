// quorvane: the command users start, from a menu, a terminal or any working
// directory. It prepares the user's notes directory, puts the supplied empty
// "秘书.mdb" there on the first start, and runs the program in that
// directory, where the program looks for its notes file.
#include "common/NotesFileName.h"
#include "startup/CommandLine.h"
#include "startup/NotesDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void complain(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

const QString description = QStringLiteral(
    "Quorvane：按分类记笔记，用关键字查找。\n"
    "笔记保存在 ${XDG_DATA_HOME:-~/.local/share}/quorvane/秘书.mdb；第一次启动时，\n"
    "随程序提供的空笔记文件放到那里，已有的文件从不覆盖。\n"
    "环境变量 QUORVANE_DATABASE 给出 postgresql:// 地址时，改用该 PostgreSQL 数据库中的笔记。");

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = answerBareCommandLine(argc, argv, QStringLiteral("quorvane"), description))
        return *status;

    // Where the program and the supplied notes lie relative to this command,
    // so that an unpacked or moved installation works as well.
    QString program;
    QString supplied;
    {
        QCoreApplication app(argc, argv);
        const QDir here(QCoreApplication::applicationDirPath());
        program = QDir::cleanPath(here.filePath(QStringLiteral(QUORVANE_PROGRAM_FROM_LAUNCHER)));
        supplied = QDir::cleanPath(here.filePath(QStringLiteral(QUORVANE_SUPPLIED_NOTES_FROM_LAUNCHER)));
    }

    const QString notes = userNotesDirectory();
    if (!QDir().mkpath(notes) || !QDir::setCurrent(notes)) {
        complain(QStringLiteral("无法使用笔记文件夹“%1”。").arg(notes));
        return 1;
    }
    // Without the supplied copy the program still starts there and says that
    // it cannot open its notes file, as it does in any directory without one.
    const QString placing = placeSuppliedNotes(supplied, QDir(notes).filePath(notesFileName()));
    if (!placing.isEmpty())
        complain(placing);

    char name[] = "quorvane";
    char *arguments[] = {name, nullptr};
    ::execv(QFile::encodeName(program).constData(), arguments);
    complain(QStringLiteral("无法启动“%1”：%2。").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    return 127;
}
