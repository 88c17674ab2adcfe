#pragma once

#include <QByteArray>
#include <QString>

// What the search index can tell about one search keyword. The search
// matches the pattern "%keyword%" with LIKE: "%" stands for any run of
// characters and "_" for any one, there is no escape character, and the
// pattern ends at its first NUL. Every run of other characters between
// them (a literal run) must appear, as LIKE compares characters, in the
// title or the content of a note that matches: each pair of neighbouring
// characters of a run as an index token, and a run of one character as
// the first character of some token; within a stretch of three ASCII
// characters or more, the note's windows of it (BigramTokenizer) instead of
// its pairs. Notes holding all of those tokens are the candidates; LIKE
// decides among them.
class KeywordQuery {
public:
    explicit KeywordQuery(const QString &keyword);

    // "%keyword%", as the search binds it to LIKE.
    const QString &pattern() const { return m_pattern; }
    // The full-text query the candidates answer, or empty when the pattern
    // holds no literal run (only "%" and "_", or nothing): such a pattern
    // matches nearly every note and is left to LIKE alone.
    const QString &matchExpression() const { return m_matchExpression; }
    // True when holding the index tokens is the same as matching LIKE: the
    // pattern is one literal run between "%"s, of one or two characters, or
    // of three up to BigramTokenizer::longestWindow ASCII characters.
    // Then LIKE need not read the notes the index finds.
    bool isExact() const { return m_exact; }
    // True when matchExpression() is a single term whose notes the index
    // keeps in one list (a pair, or a character's prefix), which
    // MatchedKeys reads.
    bool readsOneList() const { return m_oneList; }

private:
    QString m_pattern;
    QString m_matchExpression;
    bool m_exact = false;
    bool m_oneList = false;
};
