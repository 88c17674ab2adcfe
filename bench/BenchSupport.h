#pragma once

#include "common/Failure.h"
#include "widgets/Prompts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the subcommands share: argument reading, timing, memory. A
// subcommand that cannot go on throws Failure, as the program does: the
// message goes to stderr and the subcommand ends with status 1.
namespace Bench {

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
// The resident memory now, in MB, as "rss_mb=… notes_file_mb=… libraries_mb=…
// owned_mb=…": a system monitor shows all of it against the program, but
// the pages of `mappedFile` read through its memory map, like those of the
// libraries, are the file's, dropped whenever the system needs them; what
// the program owns is the rest.
QString residentMemory(const QString &mappedFile);
// The bytes this process has had written to the disk so far.
qint64 bytesWritten();

QString databasePath(const QString &dir);
// Checks that args is one directory holding a note database, makes it the
// working directory as the program expects, and returns the file's path.
QString enterDatabaseDirectory(const QStringList &args);

// Any message box during a run is a failure of the run: it is recorded and
// closed at once rather than left waiting for a person.
class RecordedPrompts final : public PromptSeam {
public:
    RecordedPrompts() { installPrompts(this); }
    ~RecordedPrompts() override { installPrompts(nullptr); }
    Prompt::Button show(const Prompt &prompt) override
    {
        m_texts << prompt.text;
        return prompt.escapeButton;
    }
    void check() const
    {
        if (!m_texts.isEmpty())
            throw Failure(QStringLiteral("the program reported: ") + m_texts.join(QStringLiteral(" | ")));
    }

private:
    QStringList m_texts;
};

}
