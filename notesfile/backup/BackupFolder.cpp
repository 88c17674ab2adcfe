/*
 * Knows the naming scheme of copies in the backup folder beside a notes file. The constructor
 * derives the stem, the suffix and three patterns; parse and copies read names back into times and
 * sequence numbers; freshCopyPath picks an unused name. Create, tighten, lock and removeLeftovers
 * keep the folder itself usable. A copy is named <stem>-yyyy-MM-dd-HHmmss[-n]<suffix>, with a
 * hidden .partial name while it is written and a .sha256 digest beside it.
 */
#include "notesfile/backup/BackupFolder.h"

#include "notesfile/backup/BackupFailure.h"
#include "notesfile/backup/CopyDigest.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

// The fields run from year to second, so names sort by time; parse reads them back through capture
// groups 1 to 6.
const QString stampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}

BackupFolder::BackupFolder(const QString &notesFile)
{
    // Resolved against the working directory once, so a later change of that directory does not
    // move the folder.
    const QFileInfo info(QDir::current().absoluteFilePath(notesFile));
    m_notesFile = info.absoluteFilePath();
    m_path = info.dir().absoluteFilePath(QStringLiteral("backup"));
    m_stem = info.completeBaseName();
    // For 秘书.mdb the stem is 秘书 and the suffix is .mdb; a file without a suffix gets no suffix,
    // not a lone dot.
    m_suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The optional sequence accepts 2 to 9999 without leading zeros, as freshCopyPath writes them;
    // the first copy of a second has no number, and a second copy in the same second ends in -2
    // before the suffix.
    const QString body = QRegularExpression::escape(m_stem)
                         + QStringLiteral(R"(-(\d{4})-(\d{2})-(\d{2})-(\d{2})(\d{2})(\d{2})(?:-([2-9]|[1-9]\d{1,3}))?)")
                         + QRegularExpression::escape(m_suffix);
    m_copyName.setPattern(QLatin1Char('^') + body + QLatin1Char('$'));
    // A partial name is the hidden name of a copy or of its digest, followed by .partial.
    m_partialName.setPattern(QStringLiteral("^\\.") + body + QStringLiteral("(?:\\.sha256)?\\.partial$"));
    m_digestName.setPattern(QLatin1Char('^') + body + QStringLiteral("\\.sha256$"));
}

BackupFolder::~BackupFolder() = default;

std::optional<BackupCopy> BackupFolder::parse(const QString &fileName) const
{
    const QRegularExpressionMatch match = m_copyName.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    // The pattern allows impossible values such as month 13 or hour 25; QDate and QTime reject
    // them here.
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    BackupCopy copy;
    copy.path = QDir(m_path).filePath(fileName);
    copy.taken = QDateTime(date, time, Qt::LocalTime);
    // No captured number means the first copy of that second.
    copy.sequence = match.hasCaptured(7) ? number(7) : 1;
    return copy;
}

bool BackupFolder::isCopyName(const QString &fileName) const
{
    return parse(fileName).has_value();
}

QList<BackupCopy> BackupFolder::copies() const
{
    QList<BackupCopy> copies;
    const QFileInfoList entries = QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Links are skipped, so a listed copy is always a file inside the folder itself.
        if (entry.isSymLink())
            continue;
        if (std::optional<BackupCopy> copy = parse(entry.fileName())) {
            copy->size = entry.size();
            copies << *copy;
        }
    }
    // Newest first; copies taken in the same second are ordered by descending sequence.
    std::sort(copies.begin(), copies.end(), [](const BackupCopy &a, const BackupCopy &b) {
        return a.taken != b.taken ? a.taken > b.taken : a.sequence > b.sequence;
    });
    return copies;
}

bool BackupFolder::hasCopyTakenOn(const QDate &day) const
{
    const QList<BackupCopy> all = copies();
    return std::any_of(all.begin(), all.end(), [&](const BackupCopy &copy) { return copy.taken.date() == day; });
}

bool BackupFolder::hasVerifiedCopyTakenOn(const QDate &day) const
{
    const QList<BackupCopy> all = copies();
    return std::any_of(all.begin(), all.end(), [&](const BackupCopy &copy) {
        // Copies of that day are checked one by one until one matches its digest, so a copy
        // changed since it was made does not count.
        return copy.taken.date() == day && CopyDigest::verify(copy.path) == CopyDigest::Verdict::Matches;
    });
}

void BackupFolder::create() const
{
    const QFileInfo info(m_path);
    if (info.isDir())
        return;
    // A file or a dangling link at that name, or a failed mkdir, makes the folder unusable; a new
    // folder is owner-only from the start.
    if (info.exists() || info.isSymLink() || !QDir().mkdir(m_path, ownerOnlyFolder))
        throw BackupFailure(BackupFailure::Kind::FolderUnusable,
                            QStringLiteral("无法建立备份文件夹“%1”。").arg(QDir::toNativeSeparators(m_path)));
}

void BackupFolder::tighten() const
{
    // Only what others may do goes; lstat, so that a link is never followed.
    const auto tightenOne = [](const QString &path, bool folder) {
        struct stat status {};
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &status) == 0 && (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode))
            && (status.st_mode & 077) != 0)
            ::chmod(name.constData(), status.st_mode & 07700);
    };
    tightenOne(m_path, true);
    const QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (parse(name) || m_digestName.match(name).hasMatch())
            tightenOne(QDir(m_path).filePath(name), false);
}

QString BackupFolder::freshCopyPath(const QDateTime &taken) const
{
    const QString stamp = taken.toLocalTime().toString(stampFormat);
    const QDir dir(m_path);
    // The first free name wins; a name counts as taken when a file, a link or that name's partial
    // file exists, and after 9999 tries the folder is unusable.
    for (int sequence = 1; sequence < 10000; ++sequence) {
        const QString name = m_stem + QLatin1Char('-') + stamp
                             + (sequence == 1 ? QString() : QStringLiteral("-%1").arg(sequence)) + m_suffix;
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !QFileInfo::exists(partialPathFor(path)))
            return path;
    }
    throw BackupFailure(BackupFailure::Kind::FolderUnusable,
                        QStringLiteral("备份文件夹“%1”中找不到可用的文件名。").arg(QDir::toNativeSeparators(m_path)));
}

QString BackupFolder::partialPathFor(const QString &copyPath)
{
    const QFileInfo info(copyPath);
    // Gives the hidden name that m_partialName recognizes: a dot, the copy's file name, then
    // .partial.
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".partial"));
}

bool BackupFolder::lock(int timeoutMs)
{
    // Once taken, the lock stays with this object until the object is destroyed, so repeated calls
    // succeed at once.
    if (m_lock)
        return true;
    const QFileInfo notes(m_notesFile);
    auto lock = std::make_unique<QLockFile>(
        QDir(m_path).filePath(QLatin1Char('.') + notes.fileName() + QStringLiteral(".backup-lock")));
    // A lock left by a program that ended without letting go is taken over
    // once its process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(timeoutMs)) {
        if (lock->error() == QLockFile::PermissionError)
            throw BackupFailure(BackupFailure::Kind::FolderUnusable,
                                QStringLiteral("无法在备份文件夹“%1”中写入。").arg(QDir::toNativeSeparators(m_path)));
        // A timeout or another live holder gives false; only a permission error throws.
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

void BackupFolder::removeLeftovers() const
{
    const QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QDir dir(m_path);
    for (const QString &name : names) {
        // Every .partial file is removed; a digest is removed only when the copy it names, its own
        // name without .sha256, is gone.
        if (m_partialName.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
        else if (m_digestName.match(name).hasMatch() && !names.contains(name.chopped(int(strlen(".sha256")))))
            QFile::remove(dir.filePath(name));
    }
}
