#include "store/PostgresqlSearch.h"

#include <algorithm>

namespace {

const QString like = QStringLiteral(
    "(lower(标题 collate \"C\") like lower(? collate \"C\") escape '')"
    "or(lower(内容 collate \"C\") like lower(? collate \"C\") escape '')");

// An array value in PostgreSQL's text form, each element quoted.
QString arrayLiteral(const QStringList &elements)
{
    QStringList quoted;
    for (QString element : elements) {
        element.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + element + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The keyword's characters as the server counts them: code points.
QStringList characters(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        QString c = text.mid(i, length);
        // lower() under "C" folds A-Z alone.
        if (length == 1 && c[0] >= QLatin1Char('A') && c[0] <= QLatin1Char('Z'))
            c[0] = QChar(c[0].unicode() + ('a' - 'A'));
        out << c;
        i += length - 1;
    }
    return out;
}

bool isPatternCharacter(const QString &c)
{
    return c == QLatin1String("%") || c == QLatin1String("_");
}

}

QStringList PostgresqlSearch::requiredTerms(const QString &keyword)
{
    QStringList terms;
    QStringList run;
    const auto endRun = [&] {
        if (run.size() == 1)
            terms << run[0];
        for (qsizetype i = 0; i + 1 < run.size(); ++i)
            terms << run[i] + run[i + 1];
        run.clear();
    };
    for (const QString &c : characters(keyword)) {
        if (isPatternCharacter(c))
            endRun();
        else
            run << c;
    }
    endRun();
    terms.removeDuplicates();
    return terms;
}

QString PostgresqlSearch::planSettings()
{
    // No compiling of the statement either: the cost that keeps the
    // function off the rows would make the server compile every search.
    return QStringLiteral("select set_config('enable_seqscan', 'off', true), set_config('enable_indexscan', 'off', true), "
                          "set_config('jit', 'off', true)");
}

PostgresqlSearch::Statement PostgresqlSearch::statementFor(const QString &keyword, bool indexed)
{
    const QString pattern = QLatin1Char('%') + keyword + QLatin1Char('%');
    const QStringList terms = indexed ? requiredTerms(keyword) : QStringList();
    if (terms.isEmpty()) {
        return {QStringLiteral("select 编号, 标题 from 笔记 where %1 order by 编号").arg(like), {pattern, pattern}};
    }
    const QString indexHolds = QStringLiteral("\"笔记_字组\"(标题, 内容) @> ?::text[]");
    // A long note is indexed by its beginning and marked: the LIKE reads
    // every such note.
    const QString longNote = QStringLiteral("\"笔记_字组\"(标题, 内容) @> '{长笔记}'");
    // "%" at either end of the keyword changes nothing of what it finds.
    QString core = keyword;
    while (core.startsWith(QLatin1Char('%')))
        core.remove(0, 1);
    while (core.endsWith(QLatin1Char('%')))
        core.chop(1);
    const QStringList letters = characters(core);
    // The index joins the title and the content with a line break: a pair
    // with it may span the two.
    const bool exact = letters.size() <= 2 && !core.contains(QLatin1Char('\n'))
        && std::none_of(letters.begin(), letters.end(), isPatternCharacter);
    // Each condition on the index alone, so that the server takes it from
    // the index and never works the function out for a row it reads.
    if (exact) {
        return {QStringLiteral("select 编号, 标题 from 笔记 where %1 union select 编号, 标题 from 笔记 where %2 and (%3) "
                               "order by 编号")
                    .arg(indexHolds, longNote, like),
                {arrayLiteral(terms), pattern, pattern}, true};
    }
    return {QStringLiteral("select 编号, 标题 from 笔记 where (%1 or %2) and (%3) order by 编号").arg(indexHolds, longNote, like),
            {arrayLiteral(terms), pattern, pattern}, true};
}
