/*
 * Splits a LIKE keyword at "%" and "_" into runs of characters, folding A-Z to a-z. From the runs
 * it derives neighbouring-character pairs and the lone one-character runs, each as a text[]
 * literal for the index queries. It also sets flags for whether those alone decide the match. Each
 * list keeps first-seen order without duplicates, and is sampled evenly when longer than twelve
 * entries.
 */
#include "store/postgresql/KeywordGrams.h"

#include <algorithm>

namespace {

// Each entry is one more list of notes for the server to read and
// intersect: past this many, they are sampled evenly, and LIKE settles the
// rest.
constexpr qsizetype mostEntries = 12;

// Quotes one array element. A '"' or '\' gets a backslash first, so a"b becomes "a\"b".
QString quoted(const QString &entry)
{
    QString text = QStringLiteral("\"");
    for (const QChar c : entry) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        text += c;
    }
    return text + QLatin1Char('"');
}

QString arrayLiteral(const QStringList &entries)
{
    if (entries.isEmpty())
        return {};
    QStringList taken;
    const qsizetype count = std::min(entries.size(), mostEntries);
    for (qsizetype i = 0; i < count; ++i)
        taken << quoted(entries[count == 1 ? 0 : i * (entries.size() - 1) / (count - 1)]);
    return QLatin1Char('{') + taken.join(QLatin1Char(',')) + QLatin1Char('}');
}

}

KeywordGrams::KeywordGrams(const QString &keyword)
{
    QList<QStringList> runs{{}};
    bool anyOne = false;
    const QList<uint> characters = keyword.toUcs4();
    for (const uint c : characters) {
        // Leaves every member empty, so usesIndex() is false.
        if (c == 0 || QChar::isSurrogate(c))
            return;
        if (c == '%' || c == '_') {
            anyOne = anyOne || c == '_';
            // Each wildcard ends the current run, but several in a row open only one new run. Only
            // "_" sets anyOne.
            if (!runs.back().isEmpty())
                runs.emplace_back();
            continue;
        }
        const auto folded = char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        runs.back() << QString::fromUcs4(&folded, 1);
    }
    if (runs.back().isEmpty())
        runs.removeLast();
    if (runs.isEmpty())
        return;
    // For example, "ab" is exact; "a%b" (two runs) and "a_" (with "_") are not.
    m_exact = runs.size() == 1 && runs.front().size() <= 2 && !anyOne;
    if (runs.size() == 1 && !anyOne
        && std::all_of(runs.front().begin(), runs.front().end(),
                       [](const QString &c) { return c.size() == 1 && c.front().unicode() < 0x80; }))
        m_asciiRunPattern = QLatin1Char('%') + runs.front().join(QString()) + QLatin1Char('%');

    QStringList pairs;
    QStringList alone;
    for (const QStringList &run : std::as_const(runs)) {
        // A one-character run is kept alone; longer runs give pairs only. So "abc%d" gives pairs
        // {ab,bc} and characters {d}.
        if (run.size() == 1 && !alone.contains(run.front()))
            alone << run.front();
        for (qsizetype i = 0; i + 1 < run.size(); ++i) {
            const QString pair = run[i] + run[i + 1];
            if (!pairs.contains(pair))
                pairs << pair;
        }
    }
    m_pairs = arrayLiteral(pairs);
    m_characters = arrayLiteral(alone);
    // Counts the entries actually written into m_characters after sampling, at most twelve.
    m_characterCount = std::min(alone.size(), mostEntries);
}
