#include "store/NoteStore.h"

#include "common/Failure.h"
#include "store/EngineSelect.h"
#include "store/PostgresqlSearch.h"
#include "store/SearchIndex.h"

namespace {

const QString categoryField = QStringLiteral("类别");
const QString dateField = QStringLiteral("日期");
const QString titleField = QStringLiteral("标题");
const QString contentField = QStringLiteral("内容");


}

struct NoteStore::Statements {
    QString notesOfCategory;
    QString titlesOfCategory;
    QString notesByTitle;
    QString categoryByName;
    QString moveNotes;
};

const NoteStore::Statements &NoteStore::statementsFor(StoreLocation::Engine engine)
{
    static const Statements sqlite{
        QStringLiteral("select * from 笔记 where 类别=?"),
        // All rows share the category it orders by: the titles come in the
        // order of the index the engine reads them from, by title.
        QStringLiteral("select * from 笔记 where 类别=? order by 类别"),
        QStringLiteral("select * from 笔记 where 标题=?"),
        QStringLiteral("select * from 类别 where 类别=?"),
        QStringLiteral("update 笔记 Set 类别=? where 类别=?"),
    };
    // PostgreSQL gives rows in no order of its own: each statement orders
    // them as SQLite returns them, texts compared byte by byte (collation
    // "C") and rows in stored order.
    static const Statements postgresql{
        QStringLiteral("select * from 笔记 where 类别=?"),
        QStringLiteral("select * from 笔记 where 类别=? order by 标题 collate \"C\", 编号"),
        QStringLiteral("select * from 笔记 where 标题=? order by 编号"),
        QStringLiteral("select * from 类别 where 类别=? order by 编号"),
        QStringLiteral("update 笔记 Set 类别=? where 类别=?"),
    };
    return engine == StoreLocation::Engine::Postgresql ? postgresql : sqlite;
}

NoteStore::NoteStore(const std::function<void(const QString &)> &reportOpenFailure, const QString &location)
    : m_connection(location), m_statements(statementsFor(m_connection.engine())),
      m_categories(m_connection, QStringLiteral("LB"), Dataset::Kind::Table, QStringLiteral("类别")),
      m_allNotes(m_connection, QStringLiteral("BZ"), Dataset::Kind::Table, QStringLiteral("笔记")),
      m_categoryTitles(m_connection, QStringLiteral("QBZ"), Dataset::Kind::Query),
      m_treeNote(m_connection, QStringLiteral("ADOQuery1"), Dataset::Kind::Query),
      m_categoryNotes(m_connection, QStringLiteral("ADOQuery2"), Dataset::Kind::Query),
      m_searchNote(m_connection, QStringLiteral("ADOQuery4"), Dataset::Kind::Query),
      m_currentCategory(m_connection, QStringLiteral("CurrentCategory"), Dataset::Kind::Query)
{
    // The tree and the results list read titles only, and nobody reads the
    // rows of the note table or of a category's note count: with 100,000
    // notes no content is read until a note is opened.
    m_categoryTitles.setReadFields({titleField});
    m_allNotes.setCountOnly(true);
    m_categoryNotes.setCountOnly(true);

    try {
        m_connection.ensureOpen();
    } catch (const Failure &failure) {
        reportOpenFailure(failure.message());
    }
}

void NoteStore::readCategoryTree(QVector<CategoryTitles> &tree)
{
    m_categories.reread();
    m_categories.first();
    const int n = m_categories.rowCount();
    for (int i = 0; i < n; ++i) {
        tree.push_back({m_categories.fieldText(categoryField), {}});
        m_categoryTitles.setStatement(m_statements.titlesOfCategory, {tree.back().category});
        m_categoryTitles.open();
        m_categoryTitles.appendFieldTexts(titleField, tree.back().titles);
        m_categories.next();
    }
}

void NoteStore::readCategoryNames(QStringList &names)
{
    m_categories.appendFieldTexts(categoryField, names);
}

void NoteStore::rereadCategoryNames(QStringList &names)
{
    m_categories.reread();
    readCategoryNames(names);
}

int NoteStore::noteCount()
{
    m_allNotes.reread();
    return m_allNotes.rowCount();
}

Dataset &NoteStore::holder(NoteSource source)
{
    return source == NoteSource::Tree ? m_treeNote : m_searchNote;
}

const Dataset &NoteStore::holder(NoteSource source) const
{
    return source == NoteSource::Tree ? m_treeNote : m_searchNote;
}

// Without a current note the tree's holder is asked, and being closed it
// fails with its own name.
Dataset &NoteStore::currentNote()
{
    return holder(m_currentNote.value_or(NoteSource::Tree));
}

void NoteStore::loadNote(NoteSource source, const QString &title)
{
    endCurrentNote();
    Dataset &note = holder(source);
    note.setStatement(m_statements.notesByTitle, {title});
    note.open();
}

QString NoteStore::noteCategory(NoteSource source)
{
    return holder(source).fieldText(categoryField);
}

QDateTime NoteStore::noteDate(NoteSource source)
{
    return holder(source).fieldDateTime(dateField);
}

QString NoteStore::noteTitle(NoteSource source)
{
    return holder(source).fieldText(titleField);
}

QString NoteStore::noteContent(NoteSource source)
{
    return holder(source).fieldText(contentField);
}

bool NoteStore::holdsNote(NoteSource source) const
{
    return holder(source).isOpen();
}

void NoteStore::makeCurrentNote(NoteSource source)
{
    m_currentNote = source;
}

void NoteStore::endCurrentNote()
{
    m_currentNote.reset();
    m_treeNote.close();
    m_searchNote.close();
}

void NoteStore::saveNewNote(const QString &category, const QDateTime &savedAt, const QString &title,
                            const QString &content)
{
    m_allNotes.reread();
    m_allNotes.insert();
    m_allNotes.setField(categoryField, category);
    m_allNotes.setField(dateField, savedAt);
    m_allNotes.setField(titleField, title);
    m_allNotes.setField(contentField, content);
    m_allNotes.post();
}

void NoteStore::saveChanges(const QString &category, const QString &title, const QString &content)
{
    Dataset &note = currentNote();
    note.edit();
    note.setField(categoryField, category);
    note.setField(titleField, title);
    note.setField(contentField, content);
    note.post();
}

void NoteStore::deleteNote()
{
    currentNote().deleteRow();
}

void NoteStore::searchNotes(const QString &keyword)
{
    m_holdsSearchResults = false;
    // The results list holds the last notes found until it is given these:
    // the ones before them are free by now, and their memory is reused.
    std::swap(m_searchResults, m_earlierResults);
    // Each store has its own index of the notes' characters.
    if (!m_connection.isPostgresql()) {
        m_connection.searchIndex().find(keyword, m_searchResults);
    } else {
        // Whether the database has its index is known once connected.
        m_connection.ensureOpen();
        const PostgresqlSearch::Statement statement =
            PostgresqlSearch::statementFor(keyword, m_connection.postgresqlSession().hasSearchIndex());
        if (!statement.narrowed) {
            EngineSelect select(m_connection, statement.sql, statement.values);
            m_searchResults.readFrom(select);
        } else {
            m_connection.runPostgresql(QStringLiteral("begin"));
            try {
                m_connection.runPostgresql(PostgresqlSearch::planSettings());
                EngineSelect select(m_connection, statement.sql, statement.values);
                m_searchResults.readFrom(select);
                m_connection.commit();
            } catch (...) {
                m_connection.rollback();
                throw;
            }
        }
    }
    m_holdsSearchResults = true;
}

void NoteStore::readFoundTitles(FoundNotes &titles)
{
    if (!m_holdsSearchResults)
        throw Failure(QStringLiteral("ADOQuery3: Cannot perform this operation on a closed dataset"));
    titles = m_searchResults;
    // A title without a value cannot be read as text: the titles before
    // it are read, then the failure is reported.
    const qsizetype readable = titles.firstWithoutTitle();
    if (readable < titles.size()) {
        titles.truncate(readable);
        throw Failure(Dataset::noTextMessage());
    }
}

void NoteStore::addCategory(const QString &name)
{
    m_categories.reread();
    m_categories.insert();
    m_categories.setField(categoryField, name);
    m_categories.post();
}

void NoteStore::loadCategory(const QString &name)
{
    m_currentCategory.setStatement(m_statements.categoryByName, {name});
    m_currentCategory.open();
}

QString NoteStore::currentCategoryName()
{
    return m_currentCategory.fieldText(categoryField);
}

void NoteStore::renameCategory(const QString &newName)
{
    const QString oldName = currentCategoryName();
    // The notes and their category row carry the new name together or not
    // at all: no note may be left under a name that no category has.
    m_connection.beginImmediate();
    bool rowChanged = false;
    try {
        m_categoryNotes.setStatement(m_statements.moveNotes, {newName, oldName});
        m_categoryNotes.execute();
        rowChanged = true;
        m_currentCategory.edit();
        m_currentCategory.setField(categoryField, newName);
        m_currentCategory.post();
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        // The held row must go on saying what the file says, or the next
        // rename would move the notes of the refused name, not those of
        // the category.
        if (rowChanged) {
            if (m_currentCategory.state() != Dataset::State::Editing)
                m_currentCategory.edit();
            m_currentCategory.setField(categoryField, oldName);
        }
        throw;
    }
}

int NoteStore::countNotesIn(const QString &category)
{
    m_categoryNotes.close();
    m_categoryNotes.setStatement(m_statements.notesOfCategory, {category});
    m_categoryNotes.open();
    return m_categoryNotes.rowCount();
}

void NoteStore::deleteCurrentCategory()
{
    m_currentCategory.deleteRow();
}
