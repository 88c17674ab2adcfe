#include "categories/Unit3.h"

#include "app/GuardedConnect.h"
#include "app/ImageList2.h"
#include "app/Unit1.h"
#include "store/Unit2.h"
#include "ui_Unit3.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>

namespace {

const QString categoryField = QStringLiteral("类别");
const QString addingCaption = QStringLiteral("保存");
const QString editingCaption = QStringLiteral("修改");

QString notesRemainMessage(int count)
{
    return QStringLiteral("该项有") + QString::number(count) + QStringLiteral("条下级内容,不能删除,")
           + QString(15, QLatin1Char(' ')) + QLatin1Char('\r') + QStringLiteral("否则会遗失数据.");
}

}

TBox::TBox(TForm1 *mainForm, TData &data)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TBox>()), m_mainForm(mainForm), m_data(data)
{
    ui->setupUi(this);
    setFixedSize(434, 287);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    QFont listFont;
    listFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
    listFont.setPixelSize(12);
    ui->bsSkinTreeView1->setFont(listFont);
    // A long name scrolls sideways instead of being cut short.
    ui->bsSkinTreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->bsSkinTreeView1->header()->setStretchLastSection(false);
    // The list acts on mouse clicks only; moving the selection with the
    // keyboard loads nothing.
    ui->bsSkinTreeView1->viewport()->installEventFilter(this);

    connectGuarded(ui->bsSkinButton3, &QPushButton::clicked, this, &TBox::bsSkinButton3Click);
    connectGuarded(ui->bsSkinButton1, &QPushButton::clicked, this, &TBox::bsSkinButton1Click);
    connectGuarded(ui->bsSkinButton4, &QPushButton::clicked, this, &TBox::bsSkinButton4Click);
    connectGuarded(ui->bsSkinButton2, &QPushButton::clicked, this, &TBox::bsSkinButton2Click);
}

TBox::~TBox() = default;

void TBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TBox::closeEvent(QCloseEvent *event)
{
    // A failed main view reload is reported and the window hides all the
    // same: a reload that keeps failing (a bad banner picture, a database
    // gone missing) must never leave the manager impossible to close.
    runGuarded([this] { FormClose(); });
    event->accept();
}

void TBox::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Escape must not close the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->bsSkinTreeView1->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A right click neither selects nor loads.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            && mouse->button() == Qt::RightButton)
            return true;
        // The click acts on the node selected once it is over, also when it
        // landed on the list's empty part.
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            runGuarded([this] { bsSkinTreeView1Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TBox::setEditingMode(bool editing)
{
    ui->bsSkinButton1->setText(editing ? editingCaption : addingCaption);
    ui->bsSkinButton4->setEnabled(editing);
}

void TBox::FormShow()
{
    QTreeWidget *list = ui->bsSkinTreeView1;
    list->clear();
    Dataset &LB = m_data.LB;
    LB.reread();
    LB.first();
    const int n = LB.rowCount();
    for (int i = 0; i < n; ++i) {
        auto *node = new QTreeWidgetItem(list, {LB.fieldText(categoryField)});
        node->setIcon(0, ImageList2::icon(0, 0));
        LB.next();
    }
}

void TBox::bsSkinTreeView1Click()
{
    const QList<QTreeWidgetItem *> selected = ui->bsSkinTreeView1->selectedItems();
    if (ui->bsSkinTreeView1->topLevelItemCount() == 0 || selected.isEmpty())
        return;
    Dataset &current = m_data.CurrentCategory;
    current.setStatement(QStringLiteral("select * from 类别 where 类别=?"), {selected.first()->text(0)});
    current.open();
    ui->edt1->setText(current.fieldText(categoryField));
    setEditingMode(true);
    ui->Label1->setText(QString());
}

void TBox::bsSkinButton3Click()
{
    ui->edt1->clear();
    setEditingMode(false);
    ui->Label1->setText(QString());
}

void TBox::bsSkinButton1Click()
{
    const QString name = ui->edt1->text();
    if (name.isEmpty())
        return;
    if (ui->bsSkinButton1->text() == addingCaption)
        addCategory(name);
    else
        renameCurrentCategory(name);
    FormShow();
    ui->edt1->clear();
}

void TBox::addCategory(const QString &name)
{
    Dataset &LB = m_data.LB;
    LB.reread();
    LB.insert();
    LB.setField(categoryField, name);
    LB.post();
}

void TBox::renameCurrentCategory(const QString &newName)
{
    Dataset &current = m_data.CurrentCategory;
    const QString oldName = current.fieldText(categoryField);
    Connection &connection = m_data.ADOConnection1;
    // The notes and their category row carry the new name together or not
    // at all: no note may be left under a name that no category has.
    connection.beginImmediate();
    bool rowChanged = false;
    try {
        Dataset &cascade = m_data.ADOQuery2;
        cascade.setStatement(QStringLiteral("update 笔记 Set 类别=? where 类别=?"), {newName, oldName});
        cascade.execute();
        rowChanged = true;
        current.edit();
        current.setField(categoryField, newName);
        current.post();
        connection.commit();
    } catch (...) {
        connection.rollback();
        // The held row must go on saying what the file says, or the next
        // rename would move the notes of the refused name, not those of
        // the category.
        if (rowChanged) {
            if (current.state() != Dataset::State::Editing)
                current.edit();
            current.setField(categoryField, oldName);
        }
        throw;
    }
}

void TBox::bsSkinButton4Click()
{
    if (ui->bsSkinTreeView1->topLevelItemCount() == 0 || ui->edt1->text().isEmpty())
        return;
    Dataset &current = m_data.CurrentCategory;
    Dataset &notes = m_data.ADOQuery2;
    notes.close();
    notes.setStatement(QStringLiteral("select * from 笔记 where 类别=?"), {current.fieldText(categoryField)});
    notes.open();
    const int count = notes.rowCount();
    if (count == 0)
        current.deleteRow();
    else
        ui->Label1->setText(notesRemainMessage(count));
    ui->edt1->clear();
    setEditingMode(false);
    FormShow();
}

void TBox::bsSkinButton2Click()
{
    close();
}

void TBox::FormClose()
{
    m_mainForm->FormShow();
}
