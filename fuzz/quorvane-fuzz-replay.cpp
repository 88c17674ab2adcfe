// quorvane-fuzz-replay TARGET FILE...: runs each file through the fuzz
// target, as the fuzzer would, with the normal build: the test suite replays
// the corpora with it, and a finding is reproduced with it.
#include "fuzz/FuzzTargets.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const FuzzTarget *target = argc > 1 ? fuzzTarget(argv[1]) : nullptr;
    if (!target) {
        std::fputs("usage: quorvane-fuzz-replay TARGET FILE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        QFile file(QFile::decodeName(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray input = file.readAll();
        target->run(input);
    }
    return 0;
}
