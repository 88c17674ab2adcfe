// Which copies stay: the retention rule run day after day on real copies,
// with the clock of the test.
#include "tests/backup/BackupFiles.h"

#include "notesfile/backup/BackupFolder.h"
#include "notesfile/backup/BackupRetention.h"
#include "notesfile/backup/NoteBackup.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>

namespace {

QStringList copyDates(const QString &notesFile)
{
    QStringList dates;
    for (const BackupCopy &copy : BackupFolder(notesFile).copies())
        dates << copy.taken.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    dates.sort();
    return dates;
}

QStringList at0930(const QStringList &days)
{
    QStringList dates;
    for (const QString &day : days)
        dates << day + QStringLiteral(" 09:30");
    dates.sort();
    return dates;
}

TEST(BackupRetention, AYearOfDailyCopiesKeepsTheNewestOfTheLastDaysWeeksAndMonthsThatHaveCopies)
{
    NoteFile file;
    addNotes(file, 5, 100);
    const QString folder = BackupFolder(file.path()).path();
    QDir().mkpath(folder);
    const QStringList theirs{QStringLiteral("秘书-2023-01-01-093000.mdb.old"), QStringLiteral("我的笔记.txt"),
                             QStringLiteral("秘书-2023-1-2-093000.mdb")};
    for (const QString &name : theirs)
        writeFile(QDir(folder).filePath(name), "theirs");

    // What the rule keeps on some days, worked out by hand for 2023 (1 January
    // was a Sunday). No copies from 10 July to 31 August: the program was
    // not used.
    const std::map<QDate, QStringList> expected{
        {QDate(2023, 3, 15),
         at0930({"2023-03-09", "2023-03-10", "2023-03-11", "2023-03-12", "2023-03-13", "2023-03-14", "2023-03-15",
                 "2023-03-05", "2023-02-26",   // the Sundays ending the two weeks before
                 "2023-02-28", "2023-01-31"})}, // the ends of the months before
        {QDate(2023, 9, 1),
         at0930({"2023-09-01", "2023-07-09", "2023-07-08", "2023-07-07", "2023-07-06", "2023-07-05", "2023-07-04",
                 "2023-07-02", "2023-06-25",
                 "2023-06-30", "2023-05-31", "2023-04-30", "2023-03-31"})},
        {QDate(2023, 12, 31),
         at0930({"2023-12-25", "2023-12-26", "2023-12-27", "2023-12-28", "2023-12-29", "2023-12-30", "2023-12-31",
                 "2023-12-24", "2023-12-17", "2023-12-10",
                 "2023-11-30", "2023-10-31", "2023-09-30", "2023-07-09", "2023-06-30"})},
    };

    QStringList yesterday;
    for (QDate day(2023, 1, 1); day.year() == 2023; day = day.addDays(1)) {
        if (day >= QDate(2023, 7, 10) && day <= QDate(2023, 8, 31))
            continue;
        const QDateTime now(day, QTime(9, 30), Qt::LocalTime);
        const BackupReport report = NoteBackup(file.path()).create(now);
        const QStringList today = copyDates(file.path());

        ASSERT_LE(today.size(), 7 + 7 + 4 + 6) << day.toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(today.contains(now.toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
        for (const QString &removed : report.removed)
            ASSERT_TRUE(BackupFolder(file.path()).isCopyName(QFileInfo(removed).fileName()));
        // A copy once removed never comes back, and only today's is new.
        for (const QString &date : today)
            ASSERT_TRUE(yesterday.contains(date) || date.startsWith(day.toString(Qt::ISODate)));
        if (const auto it = expected.find(day); it != expected.end()) {
            EXPECT_EQ(today, it->second) << day.toString(Qt::ISODate).toStdString();
        }
        yesterday = today;
    }
    for (const QString &name : theirs)
        EXPECT_EQ(contentsOf(QDir(folder).filePath(name)), "theirs");
}

TEST(BackupRetention, NeverRemovesTheNewCopyWhenTheClockWasPutBack)
{
    NoteFile file;
    for (int i = 0; i < 12; ++i)
        NoteBackup(file.path()).create(QDateTime(QDate(2030, 1, 1).addDays(i), QTime(8, 0), Qt::LocalTime));
    const QDateTime putBack(QDate(2024, 5, 1), QTime(12, 0), Qt::LocalTime);

    const BackupReport report = NoteBackup(file.path()).create(putBack);

    EXPECT_TRUE(QFileInfo::exists(report.path));
    EXPECT_FALSE(report.removed.contains(report.path));
    EXPECT_TRUE(copyDates(file.path()).contains(QStringLiteral("2024-05-01 12:00")));
}

struct RuleCase {
    const char *name;
    QStringList copies; // "yyyy-MM-dd hh:mm"
    QStringList kept;
};

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

class RetentionRuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RetentionRuleCases, KeepsExactlyTheseCopies)
{
    QList<BackupCopy> copies;
    for (const QString &date : GetParam().copies)
        copies << BackupCopy{date, QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd hh:mm")), 1, 0};
    QStringList kept = GetParam().copies;
    for (const BackupCopy &surplus : BackupRetention().surplus(copies, QString()))
        kept.removeOne(surplus.path);
    QStringList expected = GetParam().kept;
    kept.sort();
    expected.sort();
    EXPECT_EQ(kept, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetentionRuleCases,
    ::testing::Values(
        RuleCase{"FewCopiesAllStay", {"2024-05-01 09:00", "2024-03-01 09:00"}, {"2024-05-01 09:00", "2024-03-01 09:00"}},
        // Copies taken by hand on one day beside the daily one: the newest
        // seven of them stay, and of the day only its newest counts for the
        // daily, weekly and monthly copies.
        RuleCase{"TenCopiesInOneDay",
                 {"2024-05-02 08:00", "2024-05-02 09:00", "2024-05-02 10:00", "2024-05-02 11:00", "2024-05-02 12:00",
                  "2024-05-02 13:00", "2024-05-02 14:00", "2024-05-02 15:00", "2024-05-02 16:00", "2024-05-02 17:00",
                  "2024-05-01 09:00"},
                 {"2024-05-02 11:00", "2024-05-02 12:00", "2024-05-02 13:00", "2024-05-02 14:00", "2024-05-02 15:00",
                  "2024-05-02 16:00", "2024-05-02 17:00", "2024-05-01 09:00"}},
        // Long unused: the last copies stay, however old.
        RuleCase{"OldCopiesOnly",
                 {"2019-01-01 09:00", "2019-01-02 09:00", "2019-01-03 09:00"},
                 {"2019-01-01 09:00", "2019-01-02 09:00", "2019-01-03 09:00"}},
        // One copy a month for a year: six months and the seven newest.
        RuleCase{"MonthlyCopies",
                 {"2023-01-15 09:00", "2023-02-15 09:00", "2023-03-15 09:00", "2023-04-15 09:00", "2023-05-15 09:00",
                  "2023-06-15 09:00", "2023-07-15 09:00", "2023-08-15 09:00", "2023-09-15 09:00", "2023-10-15 09:00"},
                 {"2023-04-15 09:00", "2023-05-15 09:00", "2023-06-15 09:00", "2023-07-15 09:00", "2023-08-15 09:00",
                  "2023-09-15 09:00", "2023-10-15 09:00"}}),
    [](const auto &info) { return std::string(info.param.name); });

}
