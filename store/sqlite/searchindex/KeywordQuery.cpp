#include "store/sqlite/searchindex/KeywordQuery.h"

#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/sqlite/searchindex/LikeTextReader.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every pair narrows the candidates a little more and costs one more list
// of notes to read: past this many, a long phrase's pairs are sampled
// evenly, and LIKE settles the rest.
constexpr size_t mostPairs = 12;

std::string spelled(std::u32string_view characters)
{
    std::string token;
    for (const char32_t c : characters)
        appendIndexCharacter(token, c);
    return token;
}

// A query string holding exactly `token`, which the tokenizer reads back
// as that one token.
std::string quoted(const std::string &token)
{
    std::string text = "\"";
    for (const char c : token) {
        text += c;
        if (c == '"')
            text += c;
    }
    return text + '"';
}

}

KeywordQuery::KeywordQuery(const QString &keyword)
    : m_pattern(QLatin1Char('%') + keyword + QLatin1Char('%'))
{
    const QByteArray bytes = m_pattern.toUtf8();
    LikeTextReader reader(bytes.constData(), int(bytes.size()));
    std::vector<std::u32string> runs(1);
    bool anyOne = false;
    char32_t last = 0;
    while (const char32_t c = reader.next()) {
        last = c;
        if (c == U'%' || c == U'_') {
            anyOne = anyOne || c == U'_';
            if (!runs.back().empty())
                runs.emplace_back();
        } else {
            runs.back() += foldLikeCase(c);
        }
    }
    if (runs.back().empty())
        runs.pop_back();
    if (runs.empty())
        return;
    const bool oneRun = runs.size() == 1 && !anyOne && last == U'%';
    m_exact = oneRun && runs.front().size() <= 2;
    const std::u32string &first = runs.front();
    if (oneRun && first.size() >= 3 && first.size() <= size_t(BigramTokenizer::longestWindow)
        && std::all_of(first.begin(), first.end(), [](char32_t c) { return c < 0x80; })) {
        // The note's windows that begin with the keyword: exactly where LIKE
        // finds it.
        m_matchExpression = QString::fromStdString(quoted(spelled(first)) + '*');
        m_exact = true;
        return;
    }

    std::vector<std::u32string> pairs;
    std::vector<char32_t> singles;
    for (const std::u32string &run : runs) {
        if (run.size() == 1)
            singles.push_back(run.front());
        for (size_t i = 0; i + 1 < run.size(); ++i) {
            const std::u32string pair = run.substr(i, 2);
            if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
                pairs.push_back(pair);
        }
    }
    std::vector<std::string> terms;
    const size_t taken = std::min(pairs.size(), mostPairs);
    for (size_t i = 0; i < taken; ++i) {
        const size_t at = taken == 1 ? 0 : i * (pairs.size() - 1) / (taken - 1);
        terms.push_back(quoted(spelled(pairs[at])));
    }
    // A character that a pair already holds is implied by it.
    for (const char32_t single : singles) {
        const bool implied = std::any_of(pairs.begin(), pairs.end(),
                                         [single](const std::u32string &pair) { return pair.find(single) != pair.npos; });
        const std::string term = quoted(spelled(std::u32string(1, single))) + '*';
        if (!implied && std::find(terms.begin(), terms.end(), term) == terms.end())
            terms.push_back(term);
    }
    std::string expression;
    for (const std::string &term : terms)
        expression += (expression.empty() ? "" : " AND ") + term;
    // The query is bound as text: it must come back as these very bytes.
    const QString text = QString::fromUtf8(expression.data(), qsizetype(expression.size()));
    if (text.toUtf8() == QByteArray::fromStdString(expression))
        m_matchExpression = text;
    else
        m_exact = false;
}
