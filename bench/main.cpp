// quorvane-bench: builds large note databases and times the program's work
// on them. Each subcommand is a file of its own (see BenchCommand.h).
#include "bench/BenchCommand.h"
#include "common/Failure.h"
#include "bench/BenchSupport.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace BenchCommand {

namespace {

QList<Entry> &registry()
{
    // A function-local static is built on first use, so Registration objects in other files can
    // append to it whatever order their initializers run in.
    static QList<Entry> entries;
    return entries;
}

}

Registration::Registration(const char *name, const char *usage, Run run)
{
    registry().append({name, usage, run});
}

QList<Entry> all()
{
    // Works on a sorted copy, ordered bytewise by name, so the usage listing and the lookup do not
    // depend on registration order.
    QList<Entry> entries = registry();
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return qstrcmp(a.name, b.name) < 0; });
    return entries;
}

}

namespace {

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const BenchCommand::Entry &entry : BenchCommand::all())
        std::fprintf(stderr, "  quorvane-bench %s %s\n", entry.name, entry.usage);
    // Returns 2 for a usage error, while a failed command returns 1.
    return 2;
}

}

int main(int argc, char **argv)
{
    // The windows are real but never on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quorvane"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    // The first entry whose name matches runs; an unknown name falls through to the usage listing.
    for (const BenchCommand::Entry &entry : BenchCommand::all()) {
        if (name != QLatin1String(entry.name))
            continue;
        try {
            return entry.run(args);
        } catch (const Failure &failure) {
            std::fprintf(stderr, "quorvane-bench %s: %s\n", entry.name, qPrintable(failure.message()));
            return 1;
        }
    }
    return usage();
}
