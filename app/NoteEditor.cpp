#include "app/NoteEditor.h"

#include "app/CategoryBox.h"
#include "widgets/Prompts.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextDocument>

#include <algorithm>

namespace {

// The text exactly as the box holds it. toPlainText() would turn no-break
// spaces into spaces and line separators into line breaks, and so change a
// note that is only saved again.
QString boxText(const QPlainTextEdit *box)
{
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}

NoteStore &NoteEditor::store()
{
    Q_ASSERT(m_store);
    return *m_store;
}

void NoteEditor::setBoxesEnabled(bool enabled)
{
    m_ui.categoryBox->setEnabled(enabled);
    m_ui.titleBox->setEnabled(enabled);
    m_ui.contentBox->setEnabled(enabled);
}

void NoteEditor::clearBoxes()
{
    m_ui.categoryBox->setShownText(QString());
    m_ui.titleBox->clear();
    m_ui.contentBox->clear();
    m_title = {};
    m_content = {};
}

void NoteEditor::setDateToToday()
{
    m_ui.dateHolder->setDate(QDate::currentDate());
}

void NoteEditor::clearWithTodaysDate()
{
    clearBoxes();
    setDateToToday();
}

void NoteEditor::loadNote(const QString &title, NoteSource source, bool offerDelete)
{
    // A failed load leaves no current note behind, and no row that a later
    // command could write by mistake.
    auto unload = qScopeGuard([this] { store().endCurrentNote(); });
    store().loadNote(source, title);
    m_ui.categoryBox->setShownText(store().noteCategory(source));
    m_ui.dateHolder->setDateTime(store().noteDate(source));
    m_title = load(m_ui.titleBox, store().noteTitle(source));
    m_content = load(m_ui.contentBox, store().noteContent(source));
    m_readLineBreaks = lineBreakStyleOf({m_title.read, m_content.read});
    m_ui.modifyButton->show();
    if (offerDelete) {
        m_ui.deleteButton->show();
        m_ui.deleteAction->setEnabled(true);
    }
    m_ui.saveButton->hide();
    setBoxesEnabled(true);
    unload.dismiss();
    store().makeCurrentNote(source);
}

void NoteEditor::startNewNote()
{
    setDateToToday();
    m_ui.modifyButton->hide();
    m_ui.saveButton->show();
    m_ui.deleteButton->hide();
    m_ui.deleteAction->setEnabled(false);
    setBoxesEnabled(true);
    if (m_ui.categoryBox->count() > 0)
        m_ui.categoryBox->pick(0);
    m_ui.titleBox->clear();
    m_ui.contentBox->clear();
    store().endCurrentNote();
}

bool NoteEditor::saveNewNote()
{
    const QString category = m_ui.categoryBox->shownText();
    const QString title = boxText(m_ui.titleBox);
    const QString content = boxText(m_ui.contentBox);
    if (category.isEmpty() && title.isEmpty() && content.isEmpty())
        return false;
    store().saveNewNote(category, QDateTime::currentDateTime(), title, content);
    clearBoxes();
    setBoxesEnabled(false);
    return true;
}

// After the current note was modified or deleted: no command is offered
// for it any more and the editor is emptied.
void NoteEditor::closeCurrentNote()
{
    m_ui.modifyButton->hide();
    m_ui.deleteButton->hide();
    m_ui.deleteAction->setEnabled(false);
    clearBoxes();
    setBoxesEnabled(false);
    store().endCurrentNote();
}

NoteEditor::LoadedText NoteEditor::load(QPlainTextEdit *box, const QString &text)
{
    box->setPlainText(text);
    // Only these characters end a line in the box without coming back as
    // LF; a text without them comes back as it went in, and reading the
    // box back would cost a pasted log a noticeable part of its opening.
    const bool changedByTheBox = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    });
    if (!changedByTheBox)
        return {text, text};
    return {text, boxText(box)};
}

// An edited box keeps the note's line breaks when the note had one kind of
// them; a note of mixed kinds gets the box's LF.
QString NoteEditor::textToWrite(const QPlainTextEdit *box, const LoadedText &loaded) const
{
    QString text = boxText(box);
    if (text == loaded.shown)
        return loaded.read;
    return withLineBreakStyle(std::move(text), m_readLineBreaks);
}

void NoteEditor::saveChanges()
{
    store().saveChanges(m_ui.categoryBox->shownText(), textToWrite(m_ui.titleBox, m_title),
                        textToWrite(m_ui.contentBox, m_content));
    closeCurrentNote();
}

bool NoteEditor::deleteCurrentNote()
{
    if (!askDeleteQuestion())
        return false;
    store().deleteNote();
    closeCurrentNote();
    return true;
}

void NoteEditor::clearForRefresh()
{
    setBoxesEnabled(false);
    clearBoxes();
    store().endCurrentNote();
}

// The list only: the shown text, which is what a note is saved under, stays.
void NoteEditor::refillCategoryList()
{
    m_ui.categoryBox->clear();
    QStringList names;
    const auto fill = qScopeGuard([&] { m_ui.categoryBox->addItems(names); });
    store().readCategoryNames(names);
}

void NoteEditor::followCategoryRename(const QString &from, const QString &to)
{
    for (int i = 0; i < m_ui.categoryBox->count(); ++i) {
        if (m_ui.categoryBox->itemText(i) == from)
            m_ui.categoryBox->setItemText(i, to);
    }
    if (m_ui.categoryBox->shownText() == from)
        m_ui.categoryBox->setShownText(to);
}

void NoteEditor::hideCommands()
{
    m_ui.deleteButton->hide();
    m_ui.modifyButton->hide();
    m_ui.saveButton->hide();
    m_ui.deleteAction->setEnabled(false);
}
