#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class NoteStore;

// One write of the stress writers, done through the program's own note
// store, and what it is told as on the writer's report line.
struct StressOperation {
    enum class Kind { Save, Modify, Delete, Rename, AddCategory };

    Kind kind = Kind::Save;
    QString category;  // Save, Modify: the note's category; AddCategory: the new name
    QString title;     // Save: the new note; Modify, Delete: the note acted on
    QString newTitle;  // Modify
    QString oldName;   // Rename
    QString newName;   // Rename
    qint64 savedAtMs = 0; // Save: the date given, in ms since the epoch

    // Each field percent-encoded, separated by tabs: one line of text
    // whatever the titles hold.
    QByteArray encode() const;
    static std::optional<StressOperation> decode(const QByteArray &line);

    // Does it the way the windows do: a modify or a delete loads the note
    // by its title first, a rename loads the category by its name. Throws
    // Failure as the store does.
    void perform(NoteStore &store) const;

    // The content a note of that title is saved or modified with: the
    // checker knows it without reading it off the writer's line. Lengths
    // from none to about 6,000 characters, line breaks included.
    static QString contentFor(const QString &title);
};
