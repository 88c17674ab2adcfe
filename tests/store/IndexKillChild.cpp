// Child process of the search index's kill tests: works on the note file of
// the directory argv[2] until it is killed.
//   write: saves, modifies and deletes notes through the note store, as the
//          editor does, while the search index's maintainer folds the
//          changes;
//   build: opens the file and waits while the maintainer builds its index.
// Prints "ready" on stdout once the work has begun.
#include "common/Failure.h"
#include "store/NoteStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: index_kill_child write|build DIR\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    NoteStore store([](const QString &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::_Exit(3);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == QLatin1String("build")) {
        for (;;)
            QThread::sleep(1);
    }
    try {
        for (int i = 0;; ++i) {
            store.saveNewNote(QStringLiteral("工作"), QDateTime::currentDateTime(), QStringLiteral("杀前第%1条").arg(i),
                              QStringLiteral("春风又绿江南岸，明月何时照我还 %1").arg(i).repeated(1 + i % 20));
            // Every other note is changed, every sixth deleted.
            if (i % 2 == 1)
                continue;
            store.loadNote(NoteSource::Tree, QStringLiteral("杀前第%1条").arg(i / 2));
            store.makeCurrentNote(NoteSource::Tree);
            store.saveChanges(QStringLiteral("工作"), QStringLiteral("杀前第%1条").arg(i / 2),
                              QStringLiteral("改过的第%1条：秋风").arg(i));
            if (i % 3 == 0)
                store.deleteNote();
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 4;
    }
}
