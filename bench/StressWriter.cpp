// stress-writer, stress-reader: the children that the stress subcommands
// start (see StressKills.cpp, StressShared.cpp), each on the notes file of
// the working directory DIR, through the program's own note store.
//
// A writer tells its parent each write on its standard output, one line
// each, written whole in one call: "begin\t<operation>" before it starts it,
// "ack" once the store's call has returned (the write is then
// acknowledged), or "error\t<message>" when it failed. A reader tells
// "read\t<milliseconds>" after every round of reads, or "error\t<message>".
#include "bench/BenchCommand.h"
#include "bench/BenchSupport.h"
#include "bench/NoteFileState.h"
#include "bench/StressOperation.h"
#include "common/Failure.h"
#include "store/NoteStore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

#include <random>

#include <unistd.h>

namespace {

// Whole or not at all: a line shorter than the pipe's buffer is written in
// one piece, so a kill never leaves half a line for the parent to trust.
void tell(const QByteArray &line)
{
    const QByteArray whole = line + '\n';
    qsizetype written = 0;
    while (written < whole.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, whole.constData() + written, size_t(whole.size() - written));
        if (n <= 0)
            ::_exit(3);
        written += n;
    }
}

void tellFailure(const QString &message)
{
    QString oneLine = message;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    tell("error\t" + oneLine.toUtf8());
}

// Awkward titles and names: quotes, pattern characters, line breaks, emoji.
const QStringList oddities{QString(), QStringLiteral(" \"引号\""), QStringLiteral(" it's"), QStringLiteral(" 50%_off"),
                           QStringLiteral(" 两行\r\n标题"), QStringLiteral(" 😀"), QStringLiteral(" 末尾空格 ")};

class Writer {
public:
    // Which writes a writer makes: saves only; saves, modifies and deletes of
    // notes; or those and the category renames and additions.
    enum class Kinds { Saves, Notes, All };

    Writer(NoteStore &store, QString tag, quint32 seed, Kinds kinds, bool earlyAck)
        : m_store(store), m_tag(std::move(tag)), m_random(seed), m_kinds(kinds), m_earlyAck(earlyAck)
    {
    }

    // The categories and the titles this writer may act on.
    void readFile(const QString &ownPrefix)
    {
        QVector<NoteStore::CategoryTitles> tree;
        m_store.readCategoryTree(tree);
        for (const NoteStore::CategoryTitles &category : std::as_const(tree)) {
            m_categories << category.category;
            for (const QString &title : category.titles)
                if (title.startsWith(ownPrefix))
                    m_titles << title;
        }
    }

    void writeOne()
    {
        const StressOperation op = choose();
        tell("begin\t" + op.encode());
        if (m_earlyAck)
            tell("ack");
        try {
            op.perform(m_store);
        } catch (const Failure &failure) {
            tellFailure(failure.message());
            return;
        }
        if (!m_earlyAck)
            tell("ack");
        remember(op);
    }

private:
    StressOperation choose()
    {
        using Kind = StressOperation::Kind;
        StressOperation op;
        const int roll = pick(100);
        if (m_kinds == Kinds::Saves || m_titles.isEmpty())
            op.kind = Kind::Save;
        else if (m_titles.size() >= 200) // keeps the file, and so each check, small
            op.kind = Kind::Delete;
        else if (roll < 40)
            op.kind = Kind::Save;
        else if (roll < 65)
            op.kind = Kind::Modify;
        else if (roll < 82 || m_kinds == Kinds::Notes)
            op.kind = Kind::Delete;
        else if (m_categories.isEmpty() || (roll >= 92 && m_categories.size() < 30))
            op.kind = Kind::AddCategory;
        else
            op.kind = Kind::Rename;

        switch (op.kind) {
        case Kind::Save:
            op.category = someCategory();
            op.title = freshName(QStringLiteral("笔记"));
            op.savedAtMs = QDateTime::currentMSecsSinceEpoch();
            break;
        case Kind::Modify:
            op.title = m_titles.at(pick(int(m_titles.size())));
            op.category = someCategory();
            op.newTitle = freshName(QStringLiteral("改"));
            break;
        case Kind::Delete:
            op.title = m_titles.at(pick(int(m_titles.size())));
            break;
        case Kind::Rename:
            op.oldName = m_categories.at(pick(int(m_categories.size())));
            op.newName = freshName(QStringLiteral("类别"));
            break;
        case Kind::AddCategory:
            op.category = freshName(QStringLiteral("类别"));
            break;
        }
        return op;
    }

    void remember(const StressOperation &op)
    {
        using Kind = StressOperation::Kind;
        switch (op.kind) {
        case Kind::Save:
            m_titles << op.title;
            break;
        case Kind::Modify:
            m_titles.removeOne(op.title);
            m_titles << op.newTitle;
            break;
        case Kind::Delete:
            m_titles.removeOne(op.title);
            break;
        case Kind::Rename:
            m_categories.replace(m_categories.indexOf(op.oldName), op.newName);
            break;
        case Kind::AddCategory:
            m_categories << op.category;
            break;
        }
    }

    // Unique across every writer of a run: the tag is the writer's own.
    QString freshName(const QString &stem)
    {
        return m_tag + QLatin1Char('-') + stem + QString::number(++m_sequence) + oddities.at(pick(int(oddities.size())));
    }

    QString someCategory() { return m_categories.isEmpty() ? QString() : m_categories.at(pick(int(m_categories.size()))); }
    int pick(int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(m_random)); }

    NoteStore &m_store;
    QString m_tag;
    std::mt19937 m_random;
    Kinds m_kinds;
    bool m_earlyAck;
    QStringList m_categories;
    QStringList m_titles;
    int m_sequence = 0;
};

// stress-writer DIR --tag T [--seed N] [--count N] [--kinds save|notes|all] [--own-notes-only] [--early-ack]
int stressWriter(const QStringList &arguments)
{
    QStringList args = arguments;
    const QString tag = Bench::takeOption(args, QStringLiteral("--tag")).value_or(QStringLiteral("w"));
    const quint32 seed = quint32(Bench::takeCount(args, QStringLiteral("--seed"), 1));
    const std::optional<QString> count = Bench::takeOption(args, QStringLiteral("--count"));
    const QString kindsName = Bench::takeOption(args, QStringLiteral("--kinds")).value_or(QStringLiteral("all"));
    const std::optional<Writer::Kinds> kinds = kindsName == u"save"    ? std::optional(Writer::Kinds::Saves)
                                               : kindsName == u"notes" ? std::optional(Writer::Kinds::Notes)
                                               : kindsName == u"all"   ? std::optional(Writer::Kinds::All)
                                                                       : std::nullopt;
    if (!kinds)
        throw Failure(QStringLiteral("--kinds is save, notes or all"));
    const bool ownOnly = args.removeAll(QStringLiteral("--own-notes-only")) > 0;
    // Checks the checker: each write is acknowledged before it is made, so
    // a kill must be found to have lost one.
    const bool earlyAck = args.removeAll(QStringLiteral("--early-ack")) > 0;
    Bench::enterDatabaseDirectory(args);
    NoteStore store([](const QString &message) { tellFailure(message); });
    Writer writer(store, tag, seed, *kinds, earlyAck);
    try {
        writer.readFile(ownOnly ? tag + QLatin1Char('-') : QString());
    } catch (const Failure &failure) {
        tellFailure(failure.message());
        return 1;
    }
    tell("ready");
    const int writes = count ? count->toInt() : -1;
    for (int i = 0; writes < 0 || i < writes; ++i)
        writer.writeOne();
    return 0;
}

// stress-reader DIR [--seed N]: reads as the windows do until it is killed:
// the main view, a search, and one of the notes the file started with,
// which no writer touches, so that every failure is the store's.
int stressReader(const QStringList &arguments)
{
    QStringList args = arguments;
    std::mt19937 random(quint32(Bench::takeCount(args, QStringLiteral("--seed"), 1)));
    Bench::enterDatabaseDirectory(args);
    NoteStore store([](const QString &message) { tellFailure(message); });
    tell("ready");
    for (;;) {
        QElapsedTimer round;
        round.start();
        try {
            QVector<NoteStore::CategoryTitles> tree;
            store.readCategoryTree(tree);
            store.noteCount();
            store.searchNotes(QStringLiteral("笔记"));
            FoundNotes found;
            store.readFoundTitles(found);
            store.loadNote(NoteSource::Search, NoteFileState::firstNoteTitle(std::uniform_int_distribution<int>(
                                                   1, NoteFileState::firstNotes)(random)));
            store.noteContent(NoteSource::Search);
            store.endCurrentNote();
            tell("read\t" + QByteArray::number(round.elapsed()));
        } catch (const Failure &failure) {
            tellFailure(failure.message());
        }
    }
}

const BenchCommand::Registration writer{"stress-writer",
                                        "DIR --tag T [--seed N] [--count N] [--kinds save|notes|all] [--own-notes-only] "
                                        "[--early-ack]   (started by stress-kills and stress-shared)",
                                        &stressWriter};
const BenchCommand::Registration reader{"stress-reader", "DIR [--seed N]   (started by stress-shared)",
                                        &stressReader};

}
