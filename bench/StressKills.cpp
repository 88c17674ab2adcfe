// stress-kills: kills a writer at random moments and checks that the notes
// file kept every write it had acknowledged, and nothing else.
//
// Each round starts a stress writer (StressWriter.cpp) on one notes file; it
// saves, modifies, deletes and renames through the program's own store and
// tells each write before it starts it and once the store's call returned.
// After a random time the writer gets SIGKILL. The checker then opens the
// file as the program would (which rolls back a write cut short), runs
// PRAGMA integrity_check and compares every row with what the acknowledged
// writes make of the rows before the round. The write under way at the kill
// may have been made or not, and both are right: "acknowledged" means the
// writer was told it was done, and a write killed between its commit and
// its report is in the file without having been acknowledged. An
// acknowledged write that is not in the file is lost; a row that no write
// made is extra.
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
#include <random>

namespace {

int stressKills(const QStringList &arguments)
{
    QStringList args = arguments;
    const int kills = Bench::takeCount(args, QStringLiteral("--kills"), 1000);
    const int maxDelayMs = Bench::takeCount(args, QStringLiteral("--max-delay-ms"), 300);
    const quint32 seed = quint32(
        Bench::takeCount(args, QStringLiteral("--seed"), int(QDateTime::currentMSecsSinceEpoch() % 1000000 + 1)));
    const bool earlyAck = args.removeAll(QStringLiteral("--early-ack")) > 0;
    if (!args.isEmpty())
        throw Failure(QStringLiteral("unknown arguments: ") + args.join(QLatin1Char(' ')));

    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("秘书.mdb"));
    NoteFileState::create(path);
    QString integrity;
    NoteFileState expected = NoteFileState::read(path, &integrity);
    std::mt19937 random(seed);

    int acknowledged = 0, madeUnacknowledged = 0, notMade = 0, lost = 0, extra = 0, integrityFailures = 0;
    int notReady = 0, malformed = 0;
    QStringList errors;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int round = 0; round < kills; ++round) {
        QStringList writerArgs{QStringLiteral("stress-writer"), work.path(), QStringLiteral("--tag"),
                               QStringLiteral("k%1").arg(round), QStringLiteral("--seed"),
                               QString::number(seed + quint32(round) + 1)};
        if (earlyAck)
            writerArgs << QStringLiteral("--early-ack");
        StressChild writer(writerArgs);
        if (!writer.waitUntilReady(30000))
            ++notReady;
        const QDeadlineTimer killAt(std::uniform_int_distribution<int>(0, maxDelayMs)(random));
        while (!killAt.hasExpired() && writer.read(int(qMax<qint64>(1, killAt.remainingTime())))) {
        }
        writer.kill();

        const QList<StressOperation> done = writer.takeAcknowledged();
        for (const StressOperation &op : done)
            expected.apply(op);
        acknowledged += int(done.size());
        errors += writer.errors();
        malformed += writer.malformedLines();

        const NoteFileState actual = NoteFileState::read(path, &integrity);
        if (integrity != QLatin1String("ok")) {
            ++integrityFailures;
            std::fprintf(stderr, "round %d: integrity_check: %s\n", round, qPrintable(integrity));
        }
        const NoteFileState::Differences without = expected.comparedWith(actual);
        if (without.total() == 0) {
            notMade += writer.pending().has_value();
            continue;
        }
        if (writer.pending()) {
            NoteFileState made = expected;
            made.apply(*writer.pending());
            const NoteFileState::Differences with = made.comparedWith(actual);
            if (with.total() == 0) {
                ++madeUnacknowledged;
                expected = made;
                continue;
            }
        }
        lost += without.missing;
        extra += without.extra;
        std::fprintf(stderr, "round %d: %s\n", round, qPrintable(without.examples.join(QStringLiteral("; "))));
        // Go on from what the file holds, so that one fault is counted once.
        expected = actual;
    }

    std::printf("kills=%d acknowledged_writes=%d made_unacknowledged=%d not_made=%d lost=%d extra=%d "
                "integrity_failures=%d errors=%d never_ready=%d malformed_lines=%d notes=%lld categories=%lld "
                "seed=%u elapsed_s=%.0f\n",
                kills, acknowledged, madeUnacknowledged, notMade, lost, extra, integrityFailures,
                int(errors.size()), notReady, malformed, qint64(expected.notes().size()),
                qint64(expected.categories().size()), seed, elapsed.elapsed() / 1000.0);
    QStringList distinct = errors;
    distinct.removeDuplicates();
    for (const QString &error : std::as_const(distinct))
        std::printf("error x%lld: %s\n", qint64(errors.count(error)), qPrintable(error));
    return lost == 0 && extra == 0 && integrityFailures == 0 && errors.isEmpty() && malformed == 0 ? 0 : 1;
}

const BenchCommand::Registration registration{
    "stress-kills", "[--kills N] [--max-delay-ms N] [--seed N] [--early-ack]", &stressKills};

}
