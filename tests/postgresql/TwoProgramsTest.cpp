/*
 * Tests two programs sharing one PostgreSQL database through the note store. TwoPrograms runs the
 * stress tool as a separate process with two writers of 100 writes each, with or without --mixed,
 * and checks the figures on its summary line. TwoComputersOneNote runs two NoteStore instances on
 * two threads. Both load the same note and meet at a latch, change it at once, meet again, and
 * then read the count and the note again. Each thread writes only its own slot of the result
 * arrays, and the checks read them only after both joins.
 */
#include "tests/support/NoteFile.h"

#include "common/Failure.h"
#include "store/NoteStore.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>

namespace {

// One figure of the stress tool's summary line ("lost=0").
QString figure(const QString &output, const QString &name)
{
    // The name must follow the start of the text or whitespace, so "lost" does not match inside a
    // longer name ending in "lost". A figure that is absent gives an empty string, which fails
    // every comparison below.
    const QRegularExpression re(QStringLiteral("(?:^|\\s)%1=(\\S+)").arg(name));
    return re.match(output).captured(1);
}

class TwoPrograms : public ::testing::TestWithParam<bool> {};

// Two writers, each a program of its own through the note store, and a
// reader, at once on one database: every acknowledged write is there and
// nothing else, and no write failed.
TEST_P(TwoPrograms, KeepEveryAcknowledgedWriteWithoutAFailure)
{
    NoteFile file;
    file.emptyDatabase();
    QStringList arguments{"stress-shared", "--writers", "2", "--writes", "100", "--database", file.location()};
    // true adds --mixed, the run the suite names SavingModifyingDeleting.
    if (GetParam())
        arguments << "--mixed";
    QProcess bench;
    bench.start(QStringLiteral(QUORVANE_BENCH), arguments);
    ASSERT_TRUE(bench.waitForFinished(300000));
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    EXPECT_EQ(bench.exitCode(), 0) << output.toStdString() << bench.readAllStandardError().toStdString();
    EXPECT_EQ(figure(output, "store"), "postgresql") << output.toStdString();
    // 2 writers × 100 writes = 200.
    EXPECT_EQ(figure(output, "acknowledged_writes"), "200") << output.toStdString();
    // Each of these figures must read exactly "0", and a figure missing from the output reads as
    // "" and fails.
    for (const char *zero : {"lost", "extra", "writer_errors", "reader_errors", "hung", "malformed_lines"})
        EXPECT_EQ(figure(output, zero), "0") << zero << ": " << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stress, TwoPrograms, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SavingModifyingDeleting" : "Saving"; });

enum class Change { Modify, Delete };

struct SameNoteCase {
    const char *name;
    Change first;
    Change second;
};

void PrintTo(const SameNoteCase &c, std::ostream *out)
{
    *out << c.name;
}

class TwoComputersOneNote : public ::testing::TestWithParam<SameNoteCase> {};

// Two programs have the same note open and change it at the same moment:
// one change is made, the other is refused with the file store's message
// and changes nothing, and both programs then read the same notes.
TEST_P(TwoComputersOneNote, OneChangeIsMadeAndTheOtherIsRefusedWhole)
{
    NoteFile file;
    file.addCategory("工作");
    file.addNote("工作", "同一篇", "原文");
    // The first latch ensures both stores hold the same original note before either changes it.
    // The second ensures both changes are finished before either program reads again, so the
    // rereads see the final state.
    std::latch loaded(2);
    std::latch counted(2);
    const Change changes[2] = {GetParam().first, GetParam().second};
    // Set only when the change throws a Failure. Any other exception escaping the thread function
    // ends the process through std::terminate.
    std::optional<QString> failures[2];
    int counts[2] = {};
    QString contents[2];
    const auto program = [&](int i) {
        // Any report from the store fails the test.
        NoteStore store([](const QString &message) { ADD_FAILURE() << message.toStdString(); }, file.location());
        store.loadNote(NoteSource::Tree, "同一篇");
        store.makeCurrentNote(NoteSource::Tree);
        loaded.arrive_and_wait();
        try {
            if (changes[i] == Change::Modify)
                store.saveChanges("工作", "同一篇", QStringLiteral("第%1台改的").arg(i + 1));
            else
                store.deleteNote();
        } catch (const Failure &failure) {
            failures[i] = failure.message();
        }
        counted.arrive_and_wait();
        // 刷新: the note count and the note, read again.
        counts[i] = store.noteCount();
        store.loadNote(NoteSource::Tree, "同一篇");
        // Reads content only if the note is held and the count is positive. After a delete both
        // slots hold an empty string, so the equality check below still holds.
        contents[i] = store.holdsNote(NoteSource::Tree) && counts[i] > 0 ? store.noteContent(NoteSource::Tree) : QString();
    };
    std::thread first(program, 0);
    std::thread second(program, 1);
    first.join();
    second.join();

    // Exactly one of the two changes must be refused.
    ASSERT_NE(failures[0].has_value(), failures[1].has_value()) << "both or neither refused";
    // The winner is the program without a failure: if failures[0] is set, program 1 won and
    // program 0 lost.
    const int winner = failures[0] ? 1 : 0;
    const int loser = 1 - winner;
    // The expected refusal text depends on whether the losing change was an update or a delete.
    EXPECT_EQ(*failures[loser], changes[loser] == Change::Modify
                                    ? "Row cannot be located for updating. Some values may have been changed since "
                                      "it was last read."
                                    : "Row cannot be located for deleting. Some values may have been changed since "
                                      "it was last read.");
    // If the winner deleted, no rows remain. Otherwise the one row carries the winner's text,
    // numbered winner + 1, so winner 1 gives the text with 2.
    const QList<QVariantList> expected = changes[winner] == Change::Delete
        ? QList<QVariantList>{}
        : QList<QVariantList>{{"工作", "同一篇", QStringLiteral("第%1台改的").arg(winner + 1)}};
    EXPECT_EQ(file.rows("SELECT 类别, 标题, 内容 FROM 笔记"), expected);
    // Both programs count 0 or 1 notes, the same as the table.
    EXPECT_EQ(counts[0], int(expected.size()));
    EXPECT_EQ(counts[1], int(expected.size()));
    EXPECT_EQ(contents[0], contents[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Store, TwoComputersOneNote,
    ::testing::Values(SameNoteCase{"BothModify", Change::Modify, Change::Modify},
                      SameNoteCase{"ModifyAndDelete", Change::Modify, Change::Delete},
                      SameNoteCase{"BothDelete", Change::Delete, Change::Delete}),
    [](const auto &info) { return std::string(info.param.name); });

}
