#pragma once

#include <QString>

// What the server's search index ("笔记字组", see search-index-postgresql.sql)
// can tell about one keyword. The search matches "%keyword%" with LIKE,
// without an escape character, on text folded from A-Z to a-z: "%" stands
// for any run of characters and "_" for any one. Every run of other
// characters between them must appear in the title or the content of a
// note that matches: each pair of neighbouring characters of a run, and a
// run of one character itself, is an entry of that note in the index.
class KeywordGrams {
public:
    explicit KeywordGrams(const QString &keyword);

    // The entries every matching note holds, as a text[] literal; empty
    // when the keyword holds no run (only "%" and "_") or a character the
    // server cannot hold as text (U+0000, half a surrogate pair), which are
    // left to LIKE alone.
    const QString &arrayLiteral() const { return m_arrayLiteral; }
    // True when holding the entries is the same as matching: the keyword is
    // one run of one or two characters.
    bool isExact() const { return m_exact; }
    // The keyword's one character, folded, when it is exactly that.
    const QString &character() const { return m_character; }

private:
    QString m_arrayLiteral;
    QString m_character;
    bool m_exact = false;
};
