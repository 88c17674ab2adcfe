#include "app/ProgramWindows.h"

#include "widgets/GuardedConnect.h"
#include "widgets/Prompts.h"

ProgramWindows::ProgramWindows(const QString &location)
    : store(&reportFailure, location), categoryManager(store), searchResultsWindow(store)
{
    mainWindow.setStore(&store);
    store.setWaitReport([this](bool waiting) { waitingCursor.report(waiting); });

    // The windows only signal each other. Each connection is guarded at the
    // receiving handler: its failure is reported there, once, and ends that
    // handler alone, while the sender goes on with what follows its signal
    // (the manager hides after a failed main view reload).
    connectGuarded(&mainWindow, &MainWindow::categoryManagerRequested, &categoryManager,
                   &CategoryManagerDialog::present);
    connectGuarded(&mainWindow, &MainWindow::searchResultsReady, &searchResultsWindow,
                   &SearchResultsDialog::showResults);
    connectGuarded(&searchResultsWindow, &SearchResultsDialog::titleActivated, &mainWindow,
                   &MainWindow::openSearchResult);
    connectGuarded(&categoryManager, &CategoryManagerDialog::closed, &mainWindow, &MainWindow::reloadView);
    connectGuarded(&categoryManager, &CategoryManagerDialog::categoryRenamed, &mainWindow,
                   &MainWindow::followCategoryRename);
}

void ProgramWindows::keepDailyBackups()
{
    keepDailyBackups(BackupSchedule{});
}

void ProgramWindows::keepDailyBackups(BackupSchedule schedule)
{
    // Only a file has checked copies.
    const std::optional<QString> notesFile = store.filePath();
    if (!notesFile)
        return;
    m_backupSchedule = std::move(schedule);
    m_backup = std::make_unique<AutomaticBackup>(*notesFile, m_backupSchedule.startDelay);
    AutomaticBackup *backup = m_backup.get();
    QObject::connect(backup, &AutomaticBackup::failed, backup, &reportFailure);
    // A reload that got as far as the note count has read the file: it can
    // be opened, and the window is filled.
    QObject::connect(&mainWindow, &MainWindow::viewRebuilt, backup, [this] {
        m_notesFileRead = true;
        backupIfDue();
    });
    QObject::connect(&m_backupCheck, &QTimer::timeout, backup, [this] {
        if (m_notesFileRead)
            backupIfDue();
    });
    m_backupCheck.start(m_backupSchedule.checkEvery);
}

void ProgramWindows::backupIfDue()
{
    m_backup->backupIfDue(m_backupSchedule.clock());
}
