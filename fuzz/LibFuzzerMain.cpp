// The entry libFuzzer calls, built once per target (QUORVANE_FUZZ_TARGET).
#include "fuzz/FuzzTargets.h"

#include <QGuiApplication>

#include <cstdint>

namespace {
const FuzzTarget *target = nullptr;
QGuiApplication *application = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    application = new QGuiApplication(qtArgc, qtArgv);
    target = fuzzTarget(QUORVANE_FUZZ_TARGET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    target->run(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
