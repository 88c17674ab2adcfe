#include "store/NoteStore.h"

#include "common/Failure.h"

NoteStore::NoteStore(const std::function<void(const QString &)> &reportOpenFailure, const QString &fileName)
    : connection(fileName),
      categories(connection, QStringLiteral("LB"), Dataset::Kind::Table, QStringLiteral("类别")),
      allNotes(connection, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记")),
      categoryTitles(connection, QStringLiteral("QBZ"), Dataset::Kind::Query),
      treeNote(connection, QStringLiteral("ADOQuery1"), Dataset::Kind::Query),
      categoryNotes(connection, QStringLiteral("ADOQuery2"), Dataset::Kind::Query),
      searchResults(connection, QStringLiteral("ADOQuery3"), Dataset::Kind::Query),
      searchNote(connection, QStringLiteral("ADOQuery4"), Dataset::Kind::Query),
      currentCategory(connection, QStringLiteral("CurrentCategory"), Dataset::Kind::Query)
{
    // The tree and the results list read titles only, and nobody reads the
    // rows of the note table or of a category's note count: with 100,000
    // notes no content is read until a note is opened.
    categoryTitles.setReadFields({QStringLiteral("标题")});
    searchResults.setReadFields({QStringLiteral("标题")});
    allNotes.setCountOnly(true);
    categoryNotes.setCountOnly(true);

    try {
        connection.ensureOpen();
    } catch (const Failure &failure) {
        reportOpenFailure(failure.message());
    }
}
