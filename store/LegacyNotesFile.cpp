#include "store/LegacyNotesFile.h"

#include <QFile>

bool isJetDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Page 0 of every Jet 3/4 and ACE file: a 4-byte page signature, then
    // the format's name.
    const QByteArray head = file.read(19);
    if (head.size() < 19 || !head.startsWith(QByteArrayLiteral("\x00\x01\x00\x00")))
        return false;
    const QByteArray name = head.mid(4);
    return name == "Standard Jet DB" || name == "Standard ACE DB";
}

QString legacyNotesFileMessage(const QString &fileName)
{
    // Ends with a line break so that the failure report adds no full stop
    // after the command.
    return QStringLiteral("“%1”是 Windows 版的笔记文件，不能直接打开。\n"
                          "请在它所在的文件夹中运行下面的命令，把笔记转换过来\n"
                          "（原文件会改名保留为备份）：\n\n"
                          "quorvane-import %1\n")
        .arg(fileName);
}
