#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the subcommands share: argument reading, timing, memory.
namespace Bench {

// A failure that ends the subcommand with a message on stderr and status 1.
struct Error {
    QString message;
};

// The value following `option` in args ("--notes 100"), removed from args
// together with the option; nullopt when the option is absent.
std::optional<QString> takeOption(QStringList &args, const QString &option);
// The same, read as a positive integer, or `fallback` when absent.
int takeCount(QStringList &args, const QString &option, int fallback);

// Milliseconds taken by one call of `work`, measured on the monotonic clock.
double millisecondsOf(const std::function<void()> &work);

// The same, together with the CPU time of the calling thread: on a machine
// shared with other work, the wall clock also counts the time the thread
// waited for a core.
struct Duration {
    double wallMs = 0;
    double cpuMs = 0;
};
Duration durationOf(const std::function<void()> &work);
double median(QList<double> values);

// The process's peak resident set size so far, in MiB.
double peakResidentMegabytes();

QString databasePath(const QString &dir);

}
