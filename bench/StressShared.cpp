// stress-shared: several writers and readers on one notes file at once, as
// several running copies of the program would be. Each writer saves (or,
// with --mixed, also modifies and deletes its own notes) through the
// program's own store; the reader reads the tree, the count, a search and a
// found note, round after round. Counts the failures each saw ("database is
// locked" among them) and checks afterwards that the file holds every
// acknowledged write of every writer and nothing else, and passes PRAGMA
// integrity_check. With --database postgresql://…, the same on the empty
// PostgreSQL database it names: the note tables are made there first, and
// the writers and the reader open it through QUORVANE_DATABASE.
// --crash-server COMMAND runs the shell command once half of the writes are
// acknowledged: it crashes the server (kill -9) and starts it again, and the
// writers go on; every write acknowledged before must still be there.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/NoteFileState.h"
#include "bench/StressChild.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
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
    const std::optional<QString> readersText = Bench::takeOption(args, QStringLiteral("--readers"));
    const int readers = readersText ? readersText->toInt() : 1;
    const quint32 seed = quint32(
        Bench::takeCount(args, QStringLiteral("--seed"), int(QDateTime::currentMSecsSinceEpoch() % 1000000 + 1)));
    const bool mixed = args.removeAll(QStringLiteral("--mixed")) > 0;
    const std::optional<QString> database = Bench::takeOption(args, QStringLiteral("--database"));
    const std::optional<QString> crashServer = Bench::takeOption(args, QStringLiteral("--crash-server"));
    if (!args.isEmpty())
        throw Failure(QStringLiteral("unknown arguments: ") + args.join(QLatin1Char(' ')));

    QTemporaryDir work;
    const QString path = database ? *database : QDir(work.path()).filePath(QStringLiteral("秘书.mdb"));
    // What the writers and the reader open: the directory, or the database.
    const QString childTarget = database ? *database : work.path();
    NoteFileState::create(path);
    QString integrity;
    NoteFileState expected = NoteFileState::read(path, &integrity);

    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::unique_ptr<StressChild>> readerChildren;
    for (int i = 0; i < readers; ++i)
        readerChildren.push_back(std::make_unique<StressChild>(QStringList{
            QStringLiteral("stress-reader"), childTarget, QStringLiteral("--seed"), QString::number(seed + 100 + quint32(i))}));
    std::vector<std::unique_ptr<StressChild>> children;
    for (int i = 0; i < writers; ++i) {
        QStringList writerArgs{QStringLiteral("stress-writer"), childTarget, QStringLiteral("--tag"),
                               QStringLiteral("w%1").arg(i + 1), QStringLiteral("--seed"),
                               QString::number(seed + quint32(i) + 1), QStringLiteral("--count"),
                               QString::number(writes), QStringLiteral("--own-notes-only")};
        // Renames would move the other writers' notes: what the file then
        // holds depends on the order of their commits, which nobody reports.
        writerArgs << QStringLiteral("--kinds") << (mixed ? QStringLiteral("notes") : QStringLiteral("save"));
        children.push_back(std::make_unique<StressChild>(writerArgs));
    }
    // Ten minutes, far more than a run needs: a writer that hangs is a finding.
    const QDeadlineTimer deadline(10 * 60 * 1000);
    bool anyRunning = true;
    int acknowledged = 0;
    int crashes = 0;
    const auto takeAcknowledged = [&] {
        for (const auto &writer : children) {
            const QList<StressOperation> done = writer->takeAcknowledged();
            for (const StressOperation &op : done)
                expected.apply(op);
            acknowledged += int(done.size());
        }
    };
    while (anyRunning && !deadline.hasExpired()) {
        anyRunning = false;
        for (const auto &writer : children)
            anyRunning = writer->read(5) || anyRunning;
        for (const auto &reader : readerChildren)
            reader->read(0);
        takeAcknowledged();
        if (crashServer && crashes == 0 && acknowledged >= writers * writes / 2) {
            ++crashes;
            if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), *crashServer}) != 0)
                throw Failure(QStringLiteral("the server did not start again after the crash"));
        }
    }
    const bool hung = anyRunning;
    for (const auto &writer : children)
        writer->kill();
    // Each reader reads the file once more, the writers gone.
    for (const auto &reader : readerChildren) {
        const int before = reader->reads() + int(reader->errors().size());
        const QDeadlineTimer last(10000);
        while (reader->reads() + int(reader->errors().size()) == before && !last.hasExpired() && reader->read(50)) {
        }
    }
    int readRounds = 0, longestReadMs = 0;
    QStringList readerErrors;
    for (const auto &reader : readerChildren) {
        reader->kill();
        readRounds += reader->reads();
        longestReadMs = qMax(longestReadMs, reader->longestReadMs());
        readerErrors += reader->errors();
    }
    const double seconds = elapsed.elapsed() / 1000.0;

    int malformed = 0;
    for (const auto &reader : readerChildren)
        malformed += reader->malformedLines();
    takeAcknowledged();
    QStringList writerErrors;
    int failedWrites = 0;
    for (const auto &writer : children) {
        writerErrors += writer->errors();
        failedWrites += int(writer->failedWrites().size());
        for (const StressOperation &op : writer->failedWrites())
            std::fprintf(stderr, "failed: %s\n", op.encode().constData());
        malformed += writer->malformedLines();
    }
    const NoteFileState actual = NoteFileState::read(path, &integrity);
    const NoteFileState::Differences d = expected.comparedWith(actual);
    if (d.total() > 0)
        std::fprintf(stderr, "%s\n", qPrintable(d.examples.join(QStringLiteral("; "))));

    std::printf("store=%s writers=%d writes_per_writer=%d kinds=%s acknowledged_writes=%d lost=%d extra=%d "
                "writer_errors=%lld locked=%d readers=%d reader_rounds=%d longest_round_ms=%d reader_errors=%lld "
                "reader_locked=%d integrity=%s hung=%d malformed_lines=%d notes=%lld server_crashes=%d failed_writes=%d seed=%u "
                "elapsed_s=%.1f\n",
                database ? "postgresql" : "sqlite", writers, writes, mixed ? "save,modify,delete" : "save", acknowledged, d.missing, d.extra,
                qint64(writerErrors.size()), lockFailures(writerErrors), readers, readRounds, longestReadMs,
                qint64(readerErrors.size()), lockFailures(readerErrors), qPrintable(integrity), int(hung),
                malformed, qint64(actual.notes().size()), crashes, failedWrites, seed, seconds);
    QStringList all = writerErrors + readerErrors;
    QStringList distinct = all;
    distinct.removeDuplicates();
    for (const QString &error : std::as_const(distinct))
        std::printf("error x%lld: %s\n", qint64(all.count(error)), qPrintable(error));
    // A failed write is told to its writer as the program tells its user,
    // and nothing is lost by it: counted, not a fault of the run. A lock
    // held by the others past the store's ten seconds of waiting fails a
    // command ("database is locked"); on a loaded machine that can happen.
    // A write whose connection the crash cut may have been committed before
    // it: there or not, as the write under way at a kill.
    const bool rowsRight = crashes == 0 ? d.total() == 0 : d.missing == 0 && d.extra <= failedWrites;
    return rowsRight && integrity == QLatin1String("ok") && !hung && malformed == 0 ? 0 : 1;
}

const BenchCommand::Registration registration{
    "stress-shared", "[--writers N] [--writes N] [--readers N] [--mixed] [--seed N] [--database postgresql://… [--crash-server COMMAND]]",
    &stressShared};

}
