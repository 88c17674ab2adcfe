// A helper that misbehaves on request, standing in for a parser that a
// hostile file has taken over:
//   echo          copies its input to its output
//   exit N        ends with status N
//   crash         dies of a segmentation fault
//   opened-then-crash
//                 tells quorvane-import that an old file of no rows is fit
//                 to read, then dies as crash does
//   opened-then-hang, opened-then-rows, opened-then-huge-text
//                 the same, then sleeps for ever, sends rows of "类别" for
//                 ever, or begins a row whose text claims 2 GB
//   hang          sleeps for ever
//   spin          uses the processor for ever
//   allocate MB   takes MB megabytes and writes to all of them (3: refused)
//   flood         writes output for ever
//   find NAME     prints where the program finds its helper NAME
#include "common/ContainedProcess.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "echo") {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            std::fwrite(buffer, 1, got, stdout);
        return 0;
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode.startsWith("opened-then-")) {
        // LegacyRowMessage::Opened and two row counts of 0, as QDataStream
        // writes them.
        static const char opened[17] = {1};
        std::fwrite(opened, 1, sizeof opened, stdout);
        std::fflush(stdout);
        if (mode == "opened-then-hang") {
            for (;;)
                ::pause();
        }
        if (mode == "opened-then-rows") {
            // Row, a list of one value: a text of one character.
            static const char row[] = {2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 2, 0, 'x'};
            for (;;)
                if (std::fwrite(row, 1, sizeof row, stdout) != sizeof row)
                    return 1;
        }
        if (mode == "opened-then-huge-text") {
            static const char row[] = {2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0x7F, char(0xFF), char(0xFF), char(0xFE)};
            std::fwrite(row, 1, sizeof row, stdout);
            static char block[65536];
            for (;;)
                if (std::fwrite(block, 1, sizeof block, stdout) != sizeof block)
                    return 1;
        }
        ::usleep(200000);
        std::raise(SIGSEGV);
    }
    if (mode == "crash")
        std::raise(SIGSEGV);
    if (mode == "hang") {
        for (;;)
            ::pause();
    }
    if (mode == "spin") {
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    }
    if (mode == "allocate" && argc > 2) {
        const size_t bytes = size_t(std::atol(argv[2])) * 1024 * 1024;
        void *memory = std::malloc(bytes);
        if (!memory)
            return 3;
        std::memset(memory, 1, bytes);
        std::free(memory);
        return 0;
    }
    if (mode == "flood") {
        static char block[65536];
        for (;;)
            if (std::fwrite(block, 1, sizeof block, stdout) != sizeof block)
                return 1;
    }
    if (mode == "find" && argc > 2) {
        std::puts(ContainedProcess::helperPath(QString::fromLocal8Bit(argv[2])).toLocal8Bit().constData());
        return 0;
    }
    return 64;
}
