#pragma once

#include <QString>

// What the statements of the note store say differently on each engine.
// Every engine gives the same rows in the same order for each of them.
struct NoteDialect {
    // A condition that a field holds a bound value, no value matching no
    // value: "%1" is the quoted field, "?" the value.
    QString sameValue;
    // The notes of a category (bound: the category).
    QString notesOfCategory;
    // The notes of a category, in the order of their titles.
    QString titlesOfCategory;
    // The notes with a title (bound: the title).
    QString notesByTitle;
    // The categories with a name (bound: the name).
    QString categoryByName;
    // Moves the notes of a category (bound: the new name, the old name).
    QString moveNotes;
};
