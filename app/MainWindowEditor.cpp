// The note editor's commands of the main window.
#include "app/MainWindow.h"

#include "widgets/Prompts.h"
#include "store/NoteStore.h"
#include "ui_MainWindow.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>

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

void MainWindow::setEditorEnabled(bool enabled)
{
    ui->categoryBox->setEnabled(enabled);
    ui->titleBox->setEnabled(enabled);
    ui->contentBox->setEnabled(enabled);
}

void MainWindow::clearEditor()
{
    ui->categoryBox->setShownText(QString());
    ui->titleBox->clear();
    ui->contentBox->clear();
}

void MainWindow::clearEditorAndDate()
{
    clearEditor();
    ui->dateHolder->setDate(QDate::currentDate());
}

void MainWindow::loadNote(const QString &title, NoteSource source, bool offerDelete)
{
    // A failed load leaves no current note behind, and no row that a later
    // command could write by mistake.
    auto unload = qScopeGuard([this] { store().endCurrentNote(); });
    store().loadNote(source, title);
    ui->categoryBox->setShownText(store().noteCategory(source));
    ui->dateHolder->setDateTime(store().noteDate(source));
    ui->titleBox->setPlainText(store().noteTitle(source));
    ui->contentBox->setPlainText(store().noteContent(source));
    ui->modifyButton->show();
    if (offerDelete) {
        ui->deleteButton->show();
        ui->deleteAction->setEnabled(true);
    }
    ui->saveButton->hide();
    setEditorEnabled(true);
    unload.dismiss();
    store().makeCurrentNote(source);
}

void MainWindow::openSearchResult(const QString &title)
{
    clearEditorAndDate();
    loadNote(title, NoteSource::Search, false);
}

void MainWindow::openSelectedTitle()
{
    const QModelIndexList selected = ui->categoryTree->selectionModel()->selectedIndexes();
    if (m_tree->rowCount() == 0 || selected.isEmpty())
        return;
    const QModelIndex node = selected.first();
    if (CategoryTreeModel::level(node) != 1)
        return;
    loadNote(node.data(Qt::DisplayRole).toString(), NoteSource::Tree, true);
}

void MainWindow::startNewNote()
{
    ui->dateHolder->setDate(QDate::currentDate());
    ui->modifyButton->hide();
    ui->saveButton->show();
    ui->deleteButton->hide();
    ui->deleteAction->setEnabled(false);
    setEditorEnabled(true);
    if (ui->categoryBox->count() > 0)
        ui->categoryBox->pick(0);
    ui->titleBox->clear();
    ui->contentBox->clear();
    store().endCurrentNote();
}

void MainWindow::saveNewNote()
{
    const QString category = ui->categoryBox->shownText();
    const QString title = boxText(ui->titleBox);
    const QString content = boxText(ui->contentBox);
    if (category.isEmpty() && title.isEmpty() && content.isEmpty())
        return;
    store().saveNewNote(category, QDateTime::currentDateTime(), title, content);
    clearEditor();
    setEditorEnabled(false);
    reloadView();
}

// After the current note was modified or deleted: no command is offered
// for it any more, the editor is emptied and the view shows the change.
void MainWindow::closeCurrentNote()
{
    ui->modifyButton->hide();
    ui->deleteButton->hide();
    ui->deleteAction->setEnabled(false);
    clearEditor();
    setEditorEnabled(false);
    store().endCurrentNote();
    reloadView();
}

void MainWindow::saveChanges()
{
    store().saveChanges(ui->categoryBox->shownText(), boxText(ui->titleBox), boxText(ui->contentBox));
    closeCurrentNote();
}

void MainWindow::deleteCurrentNote()
{
    if (!askDeleteQuestion())
        return;
    store().deleteNote();
    closeCurrentNote();
}

void MainWindow::refresh()
{
    setEditorEnabled(false);
    clearEditor();
    store().endCurrentNote();
    reloadView();
}
