#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

class EngineSelect;

// The notes a search found, in the order it found them: each one's key and
// title. The titles are kept as the engine gives them, UTF-8 in one block,
// and made into strings only when read: a list shows a few dozen of 80,000
// titles found, and a string made for each took most of such a search.
// Copies share what they hold until one of them changes.
class FoundNotes {
public:
    qsizetype size() const { return m_notes.size(); }
    bool isEmpty() const { return m_notes.isEmpty(); }
    qint64 key(qsizetype row) const { return m_notes[row].key; }
    // The title as text, as the engine's value reads as text; none for a
    // title without a value.
    std::optional<QString> title(qsizetype row) const;
    // The first row whose title has no value, or size().
    qsizetype firstWithoutTitle() const;

    // Reads the rows of `select`, each its key and its title, in place of
    // what was held; what was read before a failure is dropped.
    void readFrom(EngineSelect &select);
    // Keeps the first `rows` rows.
    void truncate(qsizetype rows);
    void clear();

private:
    struct Note {
        qint64 key = 0;
        qsizetype start = 0;
        qsizetype size = -1; // -1: no value
    };
    QList<Note> m_notes;
    QByteArray m_titles;
};
