/*
 * Shows a copy's progress as a 40-column bar with a row count. On a terminal, the line is redrawn
 * in place after a carriage return whenever the bar widens. Anywhere else, each table's line is
 * written once, when the table ends.
 */
#include "tools/import/TerminalProgress.h"

#include <unistd.h>

namespace {
constexpr int barWidth = 40;
}

TerminalProgress::TerminalProgress(std::FILE *out)
    : m_out(out), m_interactive(::isatty(::fileno(out)) == 1)
{
}

void TerminalProgress::tableStarted(const QString &table, qint64 rows)
{
    m_table = table;
    m_total = rows;
    m_done = 0;
    m_drawnWidth = -1;
    if (m_interactive)
        draw(0);
}

void TerminalProgress::rowsCopied(qint64 rows)
{
    m_done = rows;
    if (!m_interactive)
        return;
    // Only when the bar grows: a terminal redrawn for each of 100,000 rows
    // would slow the copy down.
    const int width = m_total > 0 ? int(qMin<qint64>(rows, m_total) * barWidth / m_total) : barWidth;
    // For example, with 1,000 rows each column stands for 25 rows, so there are at most 41
    // redraws. A table with no stored rows shows a full bar.
    if (width != m_drawnWidth)
        draw(rows);
}

void TerminalProgress::tableFinished()
{
    draw(m_done);
    interrupted();
}

void TerminalProgress::interrupted()
{
    if (!m_lineOpen)
        return;
    // Ends the open line once, so later output starts on a line of its own.
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
}

void TerminalProgress::draw(qint64 rows)
{
    const int width = m_total > 0 ? int(qMin<qint64>(rows, m_total) * barWidth / m_total) : barWidth;
    m_drawnWidth = width;
    const QString line = QStringLiteral("%1 [%2%3] %4/%5")
                             .arg(m_table, QString(width, QLatin1Char('#')),
                                  QString(barWidth - width, QLatin1Char('.')))
                             .arg(rows)
                             .arg(m_total);
    std::fprintf(m_out, "%s%s", m_interactive ? "\r" : "", line.toUtf8().constData());
    std::fflush(m_out);
    m_lineOpen = true;
}
