#pragma once

#include "tools/import/NoteImport.h"

#include <cstdio>

// A progress bar per table on a text stream: redrawn in place on a
// terminal as the rows are copied, written once, complete, otherwise (a
// log or a pipe gets no carriage returns).
class TerminalProgress final : public ImportProgress {
public:
    explicit TerminalProgress(std::FILE *out);

    void tableStarted(const QString &table, qint64 rows) override;
    void rowsCopied(qint64 rows) override;
    void tableFinished() override;
    // Ends a bar that a failure left unfinished, so that the message that
    // follows starts on a line of its own.
    void interrupted();

private:
    void draw(qint64 rows);

    std::FILE *m_out;
    bool m_interactive;
    QString m_table;
    qint64 m_total = 0;
    qint64 m_done = 0;
    int m_drawnWidth = -1;
    bool m_lineOpen = false;
};
