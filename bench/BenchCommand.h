#pragma once

#include <QStringList>

// One subcommand of quorvane-bench. Each lives in a file of its own and
// registers itself with one line at namespace scope:
//
//     const BenchCommand::Registration registration{"name", "ARGS", &run};
//
// where run takes the arguments after the subcommand's name and returns the
// process's exit status.
namespace BenchCommand {

using Run = int (*)(const QStringList &args);

struct Entry {
    const char *name;
    const char *usage;
    Run run;
};

struct Registration {
    Registration(const char *name, const char *usage, Run run);
};

// Every registered subcommand, in the order of their names.
QList<Entry> all();

}
