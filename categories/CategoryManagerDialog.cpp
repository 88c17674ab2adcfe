#include "categories/CategoryManagerDialog.h"

#include "app/GuardedConnect.h"
#include "app/TreePictures.h"
#include "app/MainWindow.h"
#include "store/NoteStore.h"
#include "ui_CategoryManagerDialog.h"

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

CategoryManagerDialog::CategoryManagerDialog(MainWindow *mainWindow, NoteStore &data)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::CategoryManagerDialog>()), m_mainWindow(mainWindow), m_store(data)
{
    ui->setupUi(this);
    setFixedSize(434, 287);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    QFont listFont;
    listFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
    listFont.setPixelSize(12);
    ui->categoryList->setFont(listFont);
    // A long name scrolls sideways instead of being cut short.
    ui->categoryList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->categoryList->header()->setStretchLastSection(false);
    // The list acts on mouse clicks only; moving the selection with the
    // keyboard loads nothing.
    ui->categoryList->viewport()->installEventFilter(this);

    connectGuarded(ui->newButton, &QPushButton::clicked, this, &CategoryManagerDialog::startNewCategory);
    connectGuarded(ui->saveButton, &QPushButton::clicked, this, &CategoryManagerDialog::saveCategory);
    connectGuarded(ui->deleteButton, &QPushButton::clicked, this, &CategoryManagerDialog::deleteCategory);
    connectGuarded(ui->closeButton, &QPushButton::clicked, this, &CategoryManagerDialog::closeManager);
}

CategoryManagerDialog::~CategoryManagerDialog() = default;

void CategoryManagerDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { reloadList(); });
}

void CategoryManagerDialog::closeEvent(QCloseEvent *event)
{
    // A failed main view reload is reported and the window hides all the
    // same: a reload that keeps failing (a bad banner picture, a database
    // gone missing) must never leave the manager impossible to close.
    runGuarded([this] { finishClose(); });
    event->accept();
}

void CategoryManagerDialog::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Escape must not close the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CategoryManagerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->categoryList->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A right click neither selects nor loads.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            && mouse->button() == Qt::RightButton)
            return true;
        // The click acts on the node selected once it is over, also when it
        // landed on the list's empty part.
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            runGuarded([this] { loadSelectedCategory(); });
    }
    return QWidget::eventFilter(watched, event);
}

void CategoryManagerDialog::setEditingMode(bool editing)
{
    ui->saveButton->setText(editing ? editingCaption : addingCaption);
    ui->deleteButton->setEnabled(editing);
}

void CategoryManagerDialog::reloadList()
{
    QTreeWidget *list = ui->categoryList;
    list->clear();
    Dataset &categories = m_store.categories;
    categories.reread();
    categories.first();
    const int n = categories.rowCount();
    for (int i = 0; i < n; ++i) {
        auto *node = new QTreeWidgetItem(list, {categories.fieldText(categoryField)});
        node->setIcon(0, TreePictures::icon(0, 0));
        categories.next();
    }
}

void CategoryManagerDialog::loadSelectedCategory()
{
    const QList<QTreeWidgetItem *> selected = ui->categoryList->selectedItems();
    if (ui->categoryList->topLevelItemCount() == 0 || selected.isEmpty())
        return;
    Dataset &current = m_store.currentCategory;
    current.setStatement(QStringLiteral("select * from 类别 where 类别=?"), {selected.first()->text(0)});
    current.open();
    ui->nameBox->setText(current.fieldText(categoryField));
    setEditingMode(true);
    ui->messageLabel->setText(QString());
}

void CategoryManagerDialog::startNewCategory()
{
    ui->nameBox->clear();
    setEditingMode(false);
    ui->messageLabel->setText(QString());
}

void CategoryManagerDialog::saveCategory()
{
    const QString name = ui->nameBox->text();
    if (name.isEmpty())
        return;
    if (ui->saveButton->text() == addingCaption)
        addCategory(name);
    else
        renameCurrentCategory(name);
    reloadList();
    ui->nameBox->clear();
}

void CategoryManagerDialog::addCategory(const QString &name)
{
    Dataset &categories = m_store.categories;
    categories.reread();
    categories.insert();
    categories.setField(categoryField, name);
    categories.post();
}

void CategoryManagerDialog::renameCurrentCategory(const QString &newName)
{
    Dataset &current = m_store.currentCategory;
    const QString oldName = current.fieldText(categoryField);
    Connection &connection = m_store.connection;
    // The notes and their category row carry the new name together or not
    // at all: no note may be left under a name that no category has.
    connection.beginImmediate();
    bool rowChanged = false;
    try {
        Dataset &cascade = m_store.categoryNotes;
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

void CategoryManagerDialog::deleteCategory()
{
    if (ui->categoryList->topLevelItemCount() == 0 || ui->nameBox->text().isEmpty())
        return;
    Dataset &current = m_store.currentCategory;
    Dataset &notes = m_store.categoryNotes;
    notes.close();
    notes.setStatement(QStringLiteral("select * from 笔记 where 类别=?"), {current.fieldText(categoryField)});
    notes.open();
    const int count = notes.rowCount();
    if (count == 0)
        current.deleteRow();
    else
        ui->messageLabel->setText(notesRemainMessage(count));
    ui->nameBox->clear();
    setEditingMode(false);
    reloadList();
}

void CategoryManagerDialog::closeManager()
{
    close();
}

void CategoryManagerDialog::finishClose()
{
    m_mainWindow->reloadView();
}
