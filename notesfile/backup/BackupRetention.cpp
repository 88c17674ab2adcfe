/*
 * Picks the copies a RetentionRule does not keep. It sorts them newest first and marks the newest
 * few and the `keep` path. It then marks the newest copy in each of the last daily, weekly and
 * monthly periods that have copies, and returns whatever stays unmarked.
 */
#include "notesfile/backup/BackupRetention.h"

#include <QSet>

#include <algorithm>
#include <functional>

BackupRetention::BackupRetention(RetentionRule rule) : m_rule(rule)
{
}

QList<BackupCopy> BackupRetention::surplus(QList<BackupCopy> copies, const QString &keep) const
{
    std::sort(copies.begin(), copies.end(), [](const BackupCopy &a, const BackupCopy &b) {
        // Copies taken in the same second are ordered by sequence, so a "-2" copy counts as newer
        // than the first.
        return a.taken != b.taken ? a.taken > b.taken : a.sequence > b.sequence;
    });
    QSet<int> kept;
    for (int i = 0; i < copies.size(); ++i)
        if (i < m_rule.newest || copies[i].path == keep)
            kept.insert(i);

    // Newest first, the first copy met in a period is that period's newest.
    const auto keepNewestPerPeriod = [&](int periods, const std::function<qint64(const QDate &)> &period) {
        std::optional<qint64> last;
        for (int i = 0; i < copies.size() && periods > 0; ++i) {
            const qint64 current = period(copies[i].taken.date());
            if (last == current)
                continue;
            last = current;
            kept.insert(i);
            --periods;
        }
    };
    keepNewestPerPeriod(m_rule.daily, [](const QDate &day) { return day.toJulianDay(); });
    keepNewestPerPeriod(m_rule.weekly, [](const QDate &day) {
        int year = 0;
        const int week = day.weekNumber(&year);
        // ISO week-year times 100 plus the week keeps weeks of different years apart: 30 December
        // 2024 lies in week 1 of 2025 and gives 202501.
        return qint64(year) * 100 + week;
    });
    keepNewestPerPeriod(m_rule.monthly, [](const QDate &day) { return qint64(day.year()) * 12 + day.month() - 1; });

    QList<BackupCopy> surplus;
    for (int i = 0; i < copies.size(); ++i)
        if (!kept.contains(i))
            surplus << copies[i];
    return surplus;
}
