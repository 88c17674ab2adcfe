#pragma once

#include "app/MainWindow.h"
#include "categories/CategoryManagerDialog.h"
#include "notesfile/backup/AutomaticBackup.h"
#include "results/SearchResultsDialog.h"
#include "store/NoteStore.h"
#include "widgets/WaitingCursor.h"

#include <QDateTime>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// The program's windows and its note store, created in the start-up order:
// the main window, the note store (which opens the database), the category
// manager and the results window, the last two hidden. They live until the
// program ends.
class ProgramWindows {
public:
    // When the daily copy of the notes file is taken.
    struct BackupSchedule {
        // From the main view reload that read the file to the start of the
        // copy: the window is shown and filled before the copy reads.
        std::chrono::milliseconds startDelay = std::chrono::seconds(10);
        // How often a program left running asks whether a copy is due.
        std::chrono::milliseconds checkEvery = std::chrono::hours(1);
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    };

    // `location`: the notes file or the PostgreSQL database (StoreLocation).
    explicit ProgramWindows(const QString &location = StoreLocation::chosen());

    // Keeps a checked copy of the notes file a day in "backup/" beside it
    // (see AutomaticBackup): the first once a main view reload has read the
    // file, then at most one a day, at a later reload or, for a program
    // left running, when the schedule's check finds the day changed. A
    // copy that cannot be made is reported once per kind of trouble through
    // the central failure report, and the program goes on. The program's
    // entry turns it on; windows made without it take no copies. A store on
    // a PostgreSQL server has no file to copy: the server's own backups
    // (pg_dump) keep it, and this does nothing.
    void keepDailyBackups();
    void keepDailyBackups(BackupSchedule schedule);
    // Null until keepDailyBackups.
    AutomaticBackup *dailyBackup() const { return m_backup.get(); }

    // First, so that the store's reports never outlive it.
    WaitingCursor waitingCursor;
    MainWindow mainWindow;
    NoteStore store;
    CategoryManagerDialog categoryManager;
    SearchResultsDialog searchResultsWindow;

private:
    void backupIfDue();

    BackupSchedule m_backupSchedule;
    bool m_notesFileRead = false;
    QTimer m_backupCheck;
    // Last, so that it goes first: a copy under way when the program ends
    // is cancelled and removed before the windows and the store go.
    std::unique_ptr<AutomaticBackup> m_backup;
};
