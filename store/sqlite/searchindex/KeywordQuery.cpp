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
    constexpr size_t longest = size_t(BigramTokenizer::longestWindow);
    const auto ascii = [](char32_t c) { return c < 0x80; };
    const std::u32string &first = runs.front();
    m_exact = runs.size() == 1 && !anyOne && last == U'%'
              && (first.size() <= 2 || (first.size() <= longest && std::all_of(first.begin(), first.end(), ascii)));

    // Every pair of the runs, and what is asked of the index: the pairs,
    // and in their place within a stretch of three ASCII characters or
    // more, the note's windows. A stretch of up to the longest window
    // begins one of them wherever a note holds it; in a longer one, each
    // window of the stretch is one of the note's.
    std::vector<std::u32string> pairs;
    std::vector<std::u32string> asked;
    std::vector<std::string> terms;
    std::vector<char32_t> singles;
    bool longPrefix = false;
    const auto add = [](auto &list, const auto &item) {
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    };
    for (const std::u32string &run : runs) {
        if (run.size() == 1)
            singles.push_back(run.front());
        for (size_t from = 0, to = 0; from < run.size(); from = to) {
            to = from + 1;
            while (to < run.size() && ascii(run[from]) == ascii(run[to]))
                ++to;
            const bool windowed = ascii(run[from]) && to - from >= 3;
            if (windowed && to - from <= longest) {
                add(terms, quoted(spelled(run.substr(from, to - from))) + '*');
                longPrefix = true;
            }
            const size_t windows = windowed && to - from > longest ? to - from - longest + 1 : 0;
            const size_t sampled = std::min(windows, mostPairs);
            for (size_t i = 0; i < sampled; ++i) {
                const size_t at = from + (sampled == 1 ? 0 : i * (windows - 1) / (sampled - 1));
                add(terms, quoted(spelled(run.substr(at, longest))));
            }
            for (size_t i = from; i < to && i + 1 < run.size(); ++i) {
                add(pairs, run.substr(i, 2));
                // A pair across the stretch's end is asked for as a pair.
                if (!windowed || i + 1 == to)
                    add(asked, run.substr(i, 2));
            }
        }
    }
    const size_t taken = std::min(asked.size(), mostPairs);
    for (size_t i = 0; i < taken; ++i) {
        const size_t at = taken == 1 ? 0 : i * (asked.size() - 1) / (taken - 1);
        terms.push_back(quoted(spelled(asked[at])));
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
    if (text.toUtf8() == QByteArray::fromStdString(expression)) {
        m_matchExpression = text;
        // A prefix longer than a character has no list of its own: the
        // engine merges the lists of every token it begins each time it
        // sets the term up, which MatchedKeys would have it do twice.
        m_oneList = terms.size() == 1 && !longPrefix;
    } else {
        m_exact = false;
    }
}
