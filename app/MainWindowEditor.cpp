// The note editor's commands of the main window.
#include "app/MainWindow.h"

#include "app/Prompts.h"
#include "store/Dataset.h"
#include "store/NoteStore.h"
#include "ui_MainWindow.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

const QString byTitle = QStringLiteral("select * from 笔记 where 标题=?");

// The text exactly as the box holds it. toPlainText() would turn no-break
// spaces into spaces and line separators into line breaks, and so change a
// note that is only saved again.
QString boxText(const QPlainTextEdit *box)
{
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Closes a note holder unless the load it guards completed: a failed load
// leaves no current note behind, and no row that a later command could
// write by mistake.
class HolderGuard {
public:
    explicit HolderGuard(Dataset &holder) : m_holder(holder) {}
    ~HolderGuard() { if (!m_completed) m_holder.close(); }
    void complete() { m_completed = true; }

private:
    Dataset &m_holder;
    bool m_completed = false;
};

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

// The current note is held in the dataset that loaded it. Without one both
// holders are closed, so that "修改" and "删除" fail before they write.
void MainWindow::endCurrentNote()
{
    m_currentNote = nullptr;
    store().treeNote.close();
    store().searchNote.close();
}

Dataset &MainWindow::currentNoteHolder()
{
    return m_currentNote ? *m_currentNote : store().treeNote;
}

void MainWindow::loadNote(const QString &title, Dataset &holder, bool offerDelete)
{
    endCurrentNote();
    HolderGuard guard(holder);
    holder.setStatement(byTitle, {title});
    holder.open();
    ui->categoryBox->setShownText(holder.fieldText(QStringLiteral("类别")));
    ui->dateHolder->setDateTime(holder.fieldDateTime(QStringLiteral("日期")));
    ui->titleBox->setPlainText(holder.fieldText(QStringLiteral("标题")));
    ui->contentBox->setPlainText(holder.fieldText(QStringLiteral("内容")));
    ui->modifyButton->show();
    if (offerDelete) {
        ui->deleteButton->show();
        ui->deleteAction->setEnabled(true);
    }
    ui->saveButton->hide();
    setEditorEnabled(true);
    guard.complete();
    m_currentNote = &holder;
}

void MainWindow::openSelectedTitle()
{
    const QModelIndexList selected = ui->categoryTree->selectionModel()->selectedIndexes();
    if (m_tree->rowCount() == 0 || selected.isEmpty())
        return;
    const QModelIndex node = selected.first();
    if (CategoryTreeModel::level(node) != 1)
        return;
    loadNote(node.data(Qt::DisplayRole).toString(), store().treeNote, true);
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
    endCurrentNote();
}

void MainWindow::saveNewNote()
{
    const QString category = ui->categoryBox->shownText();
    const QString title = boxText(ui->titleBox);
    const QString content = boxText(ui->contentBox);
    if (category.isEmpty() && title.isEmpty() && content.isEmpty())
        return;
    Dataset &allNotes = store().allNotes;
    allNotes.reread();
    allNotes.insert();
    allNotes.setField(QStringLiteral("类别"), category);
    allNotes.setField(QStringLiteral("日期"), QDateTime::currentDateTime());
    allNotes.setField(QStringLiteral("标题"), title);
    allNotes.setField(QStringLiteral("内容"), content);
    allNotes.post();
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
    endCurrentNote();
    reloadView();
}

void MainWindow::saveChanges()
{
    Dataset &note = currentNoteHolder();
    note.edit();
    note.setField(QStringLiteral("类别"), ui->categoryBox->shownText());
    note.setField(QStringLiteral("标题"), boxText(ui->titleBox));
    note.setField(QStringLiteral("内容"), boxText(ui->contentBox));
    note.post();
    closeCurrentNote();
}

void MainWindow::deleteCurrentNote()
{
    if (!askDeleteQuestion())
        return;
    currentNoteHolder().deleteRow();
    closeCurrentNote();
}

void MainWindow::refresh()
{
    setEditorEnabled(false);
    clearEditor();
    endCurrentNote();
    reloadView();
}
