// Child process of the kill tests: works on the note file of the directory
// argv[2] until it is killed.
//   write: saves, modifies and deletes notes through the data module's
//          datasets, as the editor does, while the search index's
//          maintainer folds the changes;
//   build: opens the file and waits while the maintainer builds its index.
// Prints "ready" on stdout once the work has begun.
#include "store/Failure.h"
#include "store/SearchIndex.h"
#include "store/Unit2.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: index_kill_child write|build DIR\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    TData data([](const QString &message) {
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
            data.BZ.open();
            data.BZ.insert();
            data.BZ.setField(QStringLiteral("类别"), QStringLiteral("工作"));
            data.BZ.setField(QStringLiteral("标题"), QStringLiteral("杀前第%1条").arg(i));
            data.BZ.setField(QStringLiteral("内容"), QStringLiteral("春风又绿江南岸，明月何时照我还 %1").arg(i).repeated(1 + i % 20));
            data.BZ.post();
            data.BZ.close();

            data.ADOQuery1.setStatement(QStringLiteral("select * from 笔记 where 标题=?"),
                                        {QStringLiteral("杀前第%1条").arg(i / 2)});
            data.ADOQuery1.open();
            if (data.ADOQuery1.rowCount() > 0) {
                data.ADOQuery1.edit();
                data.ADOQuery1.setField(QStringLiteral("内容"), QStringLiteral("改过的第%1条：秋风").arg(i));
                data.ADOQuery1.post();
                if (i % 3 == 0)
                    data.ADOQuery1.deleteRow();
            }
            data.ADOQuery1.close();
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 4;
    }
}
