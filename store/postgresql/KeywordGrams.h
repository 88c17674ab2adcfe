#pragma once

#include <QString>
#include <QStringList>

// What the server's search index (see search-index-postgresql.sql) can tell
// about one keyword. The search matches "%keyword%" with LIKE, without an
// escape character, on text folded from A-Z to a-z: "%" stands for any run
// of characters and "_" for any one. Every run of other characters between
// them must appear in the title or the content of a note that matches: each
// pair of neighbouring characters of a run as an entry of the note's
// pairs, and a run of one character as a character the note holds.
class KeywordGrams {
public:
    explicit KeywordGrams(const QString &keyword);

    // False when the keyword holds no run (only "%" and "_") or a character
    // the server cannot hold as text (U+0000, half a surrogate pair): those
    // are left to LIKE alone.
    bool usesIndex() const { return !m_pairs.isEmpty() || !m_characters.isEmpty(); }
    // The pairs every matching note holds, as a text[] literal; empty for
    // none.
    const QString &pairs() const { return m_pairs; }
    // The characters every matching note holds that no pair above stands
    // for, as a text[] literal, and how many; empty for none.
    const QString &characters() const { return m_characters; }
    qsizetype characterCount() const { return m_characterCount; }
    // True when holding them is the same as matching: the keyword is one
    // run of one or two characters.
    bool isExact() const { return m_exact; }
    // For a keyword that is one run of ASCII characters alone, without
    // "_": "%run%", folded, which the notes' ASCII runs decide; else empty.
    const QString &asciiRunPattern() const { return m_asciiRunPattern; }

private:
    QString m_pairs;
    QString m_characters;
    qsizetype m_characterCount = 0;
    bool m_exact = false;
    QString m_asciiRunPattern;
};
