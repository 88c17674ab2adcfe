#pragma once

#include <QByteArrayView>
#include <QList>

// The entries through which fuzzers feed the program's readers of untrusted
// bytes. Each takes any input; a crash, a sanitizer finding or an abort on
// a broken rule is a finding. They need a QGuiApplication (fonts).
struct FuzzTarget {
    // Also the name of its corpus folder under fuzz/corpus.
    const char *name;
    void (*run)(QByteArrayView input);
    // It feeds a parser written in C (libwmf, libemf2svg, libmdb), which the
    // program runs only in a helper process of its own: a crash inside that
    // library is contained there, and its reproducer is replayed through
    // the program's own path instead.
    bool cParser;
};

const QList<FuzzTarget> &fuzzTargets();
// The target of that name, or null.
const FuzzTarget *fuzzTarget(QByteArrayView name);
