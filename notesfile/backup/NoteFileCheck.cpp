/*
 * Judges whether a notes file or a copy is sound. of opens the file read-only and runs the
 * engine's integrity check, then counts the two tables, turning each engine error into a message
 * for the user. ofCopy checks the recorded digest first and then runs of.
 */
#include "notesfile/backup/NoteFileCheck.h"

#include "notesfile/SqliteHandle.h"
#include "notesfile/backup/CopyDigest.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {

int stopWhenCancelled(void *cancel)
{
    // The engine calls this every 10000 virtual machine steps; a non-zero return interrupts the
    // statement with SQLITE_INTERRUPT.
    return static_cast<const std::atomic_bool *>(cancel)->load() ? 1 : 0;
}

}

NoteFileCheck NoteFileCheck::of(const QString &path, const std::atomic_bool *cancel)
{
    NoteFileCheck check;
    if (!QFileInfo(path).isFile()) {
        check.problem = QStringLiteral("文件不存在");
        return check;
    }
    bool counting = false;
    try {
        SqliteHandle db(path, SqliteHandle::Mode::ReadOnly);
        if (cancel)
            sqlite3_progress_handler(db.get(), 10000, &stopWhenCancelled,
                                     const_cast<std::atomic_bool *>(cancel));
        // At most a few lines: the first of them tells what is wrong.
        const QStringList findings = db.texts("PRAGMA integrity_check(5)");
        if (findings != QStringList{QStringLiteral("ok")}) {
            check.problem = QStringLiteral("完整性检查未通过：") + findings.join(QStringLiteral("；"));
            return check;
        }
        // From here on, an error means the file passed the integrity check but the counts failed,
        // for example because a table is missing, so the default case calls it not a notes file.
        counting = true;
        check.counts.categories = db.integer(R"(SELECT count(*) FROM "类别")");
        check.counts.notes = db.integer(R"(SELECT count(*) FROM "笔记")");
        check.good = true;
    } catch (const SqliteError &error) {
        switch (error.code()) {
        case SQLITE_INTERRUPT:
            check.problem = QStringLiteral("检查已取消");
            break;
        case SQLITE_NOTADB:
            check.problem = QStringLiteral("不是笔记文件（%1）").arg(error.message());
            break;
        case SQLITE_CORRUPT:
            check.problem = QStringLiteral("文件已损坏（%1）").arg(error.message());
            break;
        default:
            check.problem = (counting ? QStringLiteral("不是笔记文件（%1）") : QStringLiteral("无法读取（%1）"))
                                .arg(error.message());
        }
    }
    return check;
}

NoteFileCheck NoteFileCheck::ofCopy(const QString &path, const std::atomic_bool *cancel)
{
    switch (CopyDigest::verify(path, cancel)) {
    case CopyDigest::Verdict::Differs: {
        NoteFileCheck check;
        check.problem = QStringLiteral("内容与建立时记录的校验值不符");
        return check;
    }
    case CopyDigest::Verdict::Cancelled: {
        NoteFileCheck check;
        check.problem = QStringLiteral("检查已取消");
        return check;
    }
    case CopyDigest::Verdict::Matches: {
        // verified is set only when the digest matches and the engine check also passes.
        NoteFileCheck check = of(path, cancel);
        check.verified = check.good;
        return check;
    }
    // A copy with no digest falls through to the plain check, so it can be good but never
    // verified.
    case CopyDigest::Verdict::Missing:
        break;
    }
    return of(path, cancel);
}
