// The note editor's commands of the main window.
#include "app/Unit1.h"

#include "app/Prompts.h"
#include "store/Dataset.h"
#include "store/Unit2.h"
#include "ui_Unit1.h"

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

void TForm1::setEditorEnabled(bool enabled)
{
    ui->SeSkinComboBox1->setEnabled(enabled);
    ui->SeSkinMemo1->setEnabled(enabled);
    ui->bsSkinMemo21->setEnabled(enabled);
}

void TForm1::clearEditor()
{
    ui->SeSkinComboBox1->setShownText(QString());
    ui->SeSkinMemo1->clear();
    ui->bsSkinMemo21->clear();
}

void TForm1::clearEditorAndDate()
{
    clearEditor();
    ui->DateTimePicker1->setDate(QDate::currentDate());
}

// The current note is held in the dataset that loaded it. Without one both
// holders are closed, so that "修改" and "删除" fail before they write.
void TForm1::endCurrentNote()
{
    m_currentNote = nullptr;
    data().ADOQuery1.close();
    data().ADOQuery4.close();
}

Dataset &TForm1::currentNoteHolder()
{
    return m_currentNote ? *m_currentNote : data().ADOQuery1;
}

void TForm1::loadNote(const QString &title, Dataset &holder, bool offerDelete)
{
    endCurrentNote();
    HolderGuard guard(holder);
    holder.setStatement(byTitle, {title});
    holder.open();
    ui->SeSkinComboBox1->setShownText(holder.fieldText(QStringLiteral("类别")));
    ui->DateTimePicker1->setDateTime(holder.fieldDateTime(QStringLiteral("日期")));
    ui->SeSkinMemo1->setPlainText(holder.fieldText(QStringLiteral("标题")));
    ui->bsSkinMemo21->setPlainText(holder.fieldText(QStringLiteral("内容")));
    ui->Button1->show();
    if (offerDelete) {
        ui->Button4->show();
        ui->N1->setEnabled(true);
    }
    ui->Button2->hide();
    setEditorEnabled(true);
    guard.complete();
    m_currentNote = &holder;
}

void TForm1::TreeView1Click()
{
    const QModelIndexList selected = ui->TreeView1->selectionModel()->selectedIndexes();
    if (m_tree->rowCount() == 0 || selected.isEmpty())
        return;
    const QModelIndex node = selected.first();
    if (CategoryTreeModel::level(node) != 1)
        return;
    loadNote(node.data(Qt::DisplayRole).toString(), data().ADOQuery1, true);
}

void TForm1::bsSkinSpeedButton1Click()
{
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->Button1->hide();
    ui->Button2->show();
    ui->Button4->hide();
    ui->N1->setEnabled(false);
    setEditorEnabled(true);
    if (ui->SeSkinComboBox1->count() > 0)
        ui->SeSkinComboBox1->pick(0);
    ui->SeSkinMemo1->clear();
    ui->bsSkinMemo21->clear();
    endCurrentNote();
}

void TForm1::Button2Click()
{
    const QString category = ui->SeSkinComboBox1->shownText();
    const QString title = boxText(ui->SeSkinMemo1);
    const QString content = boxText(ui->bsSkinMemo21);
    if (category.isEmpty() && title.isEmpty() && content.isEmpty())
        return;
    Dataset &BZ = data().BZ;
    BZ.reread();
    BZ.insert();
    BZ.setField(QStringLiteral("类别"), category);
    BZ.setField(QStringLiteral("日期"), QDateTime::currentDateTime());
    BZ.setField(QStringLiteral("标题"), title);
    BZ.setField(QStringLiteral("内容"), content);
    BZ.post();
    clearEditor();
    setEditorEnabled(false);
    FormShow();
}

// After the current note was modified or deleted: no command is offered
// for it any more, the editor is emptied and the view shows the change.
void TForm1::closeCurrentNote()
{
    ui->Button1->hide();
    ui->Button4->hide();
    ui->N1->setEnabled(false);
    clearEditor();
    setEditorEnabled(false);
    endCurrentNote();
    FormShow();
}

void TForm1::Button1Click()
{
    Dataset &note = currentNoteHolder();
    note.edit();
    note.setField(QStringLiteral("类别"), ui->SeSkinComboBox1->shownText());
    note.setField(QStringLiteral("标题"), boxText(ui->SeSkinMemo1));
    note.setField(QStringLiteral("内容"), boxText(ui->bsSkinMemo21));
    note.post();
    closeCurrentNote();
}

void TForm1::Button4Click()
{
    if (!askDeleteQuestion())
        return;
    currentNoteHolder().deleteRow();
    closeCurrentNote();
}

void TForm1::bsSkinSpeedButton7Click()
{
    setEditorEnabled(false);
    clearEditor();
    endCurrentNote();
    FormShow();
}
