// stress-shared: several writers and a reader on one notes file at once, as
// several running copies of the program would be. Each writer saves (or,
// with --mixed, also modifies and deletes its own notes) through the
// program's own store; the reader reads the tree, the count, a search and a
// found note, round after round. Counts the failures each saw ("database is
// locked" among them) and checks afterwards that the file holds every
// acknowledged write of every writer and nothing else, and passes PRAGMA
// integrity_check.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/NoteFileState.h"
#include "bench/StressChild.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int lockFailures(const QStringList &errors)
{
    int n = 0;
    for (const QString &error : errors)
        n += error.contains(QLatin1String("locked"), Qt::CaseInsensitive)
             || error.contains(QLatin1String("busy"), Qt::CaseInsensitive);
    return n;
}

int stressShared(const QStringList &arguments)
{
    QStringList args = arguments;
    const int writers = Bench::takeCount(args, QStringLiteral("--writers"), 2);
    const int writes = Bench::takeCount(args, QStringLiteral("--writes"), 1000);
    const quint32 seed = quint32(
        Bench::takeCount(args, QStringLiteral("--seed"), int(QDateTime::currentMSecsSinceEpoch() % 1000000 + 1)));
    const bool mixed = args.removeAll(QStringLiteral("--mixed")) > 0;
    if (!args.isEmpty())
        throw Bench::Error{QStringLiteral("unknown arguments: ") + args.join(QLatin1Char(' '))};

    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("秘书.mdb"));
    NoteFileState::create(path);
    QString integrity;
    NoteFileState expected = NoteFileState::read(path, &integrity);

    QElapsedTimer elapsed;
    elapsed.start();
    StressChild reader({QStringLiteral("stress-reader"), work.path(), QStringLiteral("--seed"), QString::number(seed)});
    std::vector<std::unique_ptr<StressChild>> children;
    for (int i = 0; i < writers; ++i) {
        QStringList writerArgs{QStringLiteral("stress-writer"), work.path(), QStringLiteral("--tag"),
                               QStringLiteral("w%1").arg(i + 1), QStringLiteral("--seed"),
                               QString::number(seed + quint32(i) + 1), QStringLiteral("--count"),
                               QString::number(writes), QStringLiteral("--own-notes-only")};
        // Renames would move the other writers' notes: what the file then
        // holds depends on the order of their commits, which nobody reports.
        writerArgs << QStringLiteral("--kinds") << (mixed ? QStringLiteral("notes") : QStringLiteral("save"));
        children.push_back(std::make_unique<StressChild>(writerArgs));
    }
    // Ten minutes for what takes seconds: a writer that hangs is a finding.
    const QDeadlineTimer deadline(10 * 60 * 1000);
    bool anyRunning = true;
    while (anyRunning && !deadline.hasExpired()) {
        anyRunning = false;
        for (const auto &writer : children)
            anyRunning = writer->read(5) || anyRunning;
        reader.read(0);
    }
    const bool hung = anyRunning;
    for (const auto &writer : children)
        writer->kill();
    reader.kill();
    const double seconds = elapsed.elapsed() / 1000.0;

    int acknowledged = 0, malformed = reader.malformedLines();
    QStringList writerErrors;
    for (const auto &writer : children) {
        const QList<StressOperation> done = writer->takeAcknowledged();
        for (const StressOperation &op : done)
            expected.apply(op);
        acknowledged += int(done.size());
        writerErrors += writer->errors();
        for (const StressOperation &op : writer->failedWrites())
            std::fprintf(stderr, "failed: %s\n", op.encode().constData());
        malformed += writer->malformedLines();
    }
    const NoteFileState actual = NoteFileState::read(path, &integrity);
    const NoteFileState::Differences d = expected.comparedWith(actual);
    if (d.total() > 0)
        std::fprintf(stderr, "%s\n", qPrintable(d.examples.join(QStringLiteral("; "))));

    std::printf("writers=%d writes_per_writer=%d kinds=%s acknowledged_writes=%d lost=%d extra=%d "
                "writer_errors=%lld locked=%d reader_rounds=%d reader_errors=%lld reader_locked=%d "
                "integrity=%s hung=%d malformed_lines=%d notes=%lld seed=%u elapsed_s=%.1f\n",
                writers, writes, mixed ? "save,modify,delete" : "save", acknowledged, d.missing, d.extra,
                qint64(writerErrors.size()), lockFailures(writerErrors), reader.reads(),
                qint64(reader.errors().size()), lockFailures(reader.errors()), qPrintable(integrity), int(hung),
                malformed, qint64(actual.notes().size()), seed, seconds);
    QStringList all = writerErrors + reader.errors();
    QStringList distinct = all;
    distinct.removeDuplicates();
    for (const QString &error : std::as_const(distinct))
        std::printf("error x%lld: %s\n", qint64(all.count(error)), qPrintable(error));
    return d.total() == 0 && integrity == QLatin1String("ok") && all.isEmpty() && !hung && malformed == 0 ? 0 : 1;
}

const BenchCommand::Registration registration{
    "stress-shared", "[--writers N] [--writes N] [--mixed] [--seed N]", &stressShared};

}
