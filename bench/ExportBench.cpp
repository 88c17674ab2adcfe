// export: the time quorvane-export's work takes on a database, against the
// least any export must do: read every note through the C API and write
// each one's bytes to a file of its own. DIR is only read.
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "notesfile/FileSync.h"
#include "notesfile/export/NoteExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

class NoProgress final : public ExportProgress {
public:
    void started(qint64) override {}
    void exported(qint64) override {}
    void finished() override {}
};

qint64 floorExport(const QString &path, const QString &target)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw Failure(QStringLiteral("cannot open ") + path);
    sqlite3_stmt *notes = nullptr;
    sqlite3_prepare_v2(db, R"(SELECT rowid, "标题", "内容" FROM "笔记")", -1, &notes, nullptr);
    qint64 count = 0;
    while (sqlite3_step(notes) == SQLITE_ROW) {
        QFile file(QDir(target).filePath(QString::number(sqlite3_column_int64(notes, 0))));
        if (!file.open(QIODevice::WriteOnly))
            throw Failure(file.errorString());
        file.write(reinterpret_cast<const char *>(sqlite3_column_text(notes, 1)), sqlite3_column_bytes(notes, 1));
        file.write(reinterpret_cast<const char *>(sqlite3_column_text(notes, 2)), sqlite3_column_bytes(notes, 2));
        ++count;
    }
    sqlite3_finalize(notes);
    sqlite3_close(db);
    FileSync::fileSystemOf(target);
    return count;
}

int exportBench(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool plainText = args.removeAll(QStringLiteral("--txt")) > 0;
    // One run by default: removing 100,000 files afterwards takes longer
    // than writing them on some disks.
    const int runs = Bench::takeCount(args, QStringLiteral("--runs"), 1);
    if (args.size() != 1)
        throw Failure(QStringLiteral("give one directory"));
    const QString path = Bench::databasePath(args.first());
    if (!QFileInfo::exists(path))
        throw Failure(path + QStringLiteral(" does not exist; make it with generate"));

    // Alternate: floor, export, floor, export ..., each into a fresh directory.
    QList<double> floors, exports;
    ExportReport report;
    qint64 floorNotes = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir floorDir;
        floors << Bench::millisecondsOf([&] { floorNotes = floorExport(path, floorDir.path()); });
        QTemporaryDir exportDir;
        NoProgress progress;
        exports << Bench::millisecondsOf([&] {
            report = NoteExport(path, exportDir.path(), plainText ? ExportFormat::PlainText : ExportFormat::Markdown)
                         .run(progress);
        });
    }
    if (report.notes != floorNotes)
        throw Failure(QStringLiteral("the export wrote %1 notes, the file holds %2").arg(report.notes).arg(floorNotes));
    const double exportMs = Bench::median(exports);
    const double floorMs = Bench::median(floors);
    std::printf("notes=%lld export_ms=%.0f snapshot_ms=%.0f floor_ms=%.0f ratio=%.2f peak_rss_mb=%.1f\n", report.notes,
                exportMs, report.snapshotMs, floorMs, exportMs / floorMs, Bench::peakResidentMegabytes());
    return 0;
}

const BenchCommand::Registration registration{"export", "DIR [--txt] [--runs N]", &exportBench};

}
