#include "categories/CategoryManagerDialog.h"

#include "store/NoteStore.h"
#include "ui_CategoryManagerDialog.h"
#include "widgets/GuardedConnect.h"
#include "widgets/TreePictures.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>

#include <limits>

namespace {

const QString addingCaption = QStringLiteral("保存");
const QString editingCaption = QStringLiteral("修改");

QString notesRemainMessage(int count)
{
    return QStringLiteral("该项有") + QString::number(count) + QStringLiteral("条下级内容,不能删除,")
           + QString(15, QLatin1Char(' ')) + QLatin1Char('\r') + QStringLiteral("否则会遗失数据.");
}

}

CategoryManagerDialog::CategoryManagerDialog(NoteStore &store)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::CategoryManagerDialog>()), m_store(store)
{
    ui->setupUi(this);
    setFixedSize(434, 287);
    // A name has no length limit of its own; Qt's default would cut a
    // pasted one at 32,767 characters without a word.
    ui->nameBox->setMaxLength(std::numeric_limits<int>::max());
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

void CategoryManagerDialog::present()
{
    show();
    raise();
    activateWindow();
}

void CategoryManagerDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { reloadList(); });
}

void CategoryManagerDialog::closeEvent(QCloseEvent *event)
{
    // The main view reload that this runs is guarded where it is connected:
    // a failed reload is reported and the window hides all the same, for a
    // reload that keeps failing (a bad banner picture, a database gone
    // missing) must never leave the manager impossible to close.
    Q_EMIT closed();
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
    const QEvent::Type type = event->type();
    const bool mouseButton = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                             || type == QEvent::MouseButtonRelease;
    if (watched == ui->categoryList->viewport() && mouseButton) {
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        // A right click neither selects nor loads.
        if (type != QEvent::MouseButtonRelease && mouse.button() == Qt::RightButton)
            return true;
        // The click acts on the node selected once it is over, also when it
        // landed on the list's empty part.
        if (type == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton)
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
    // The names read so far are listed also when a failure ends the reload.
    QStringList names;
    const auto fill = qScopeGuard([&] {
        for (const QString &name : std::as_const(names)) {
            auto *node = new QTreeWidgetItem(list, {name});
            node->setIcon(0, TreePictures::icon(TreePicture::ClosedFolder, TreePicture::ClosedFolder));
        }
    });
    m_store.rereadCategoryNames(names);
}

void CategoryManagerDialog::loadSelectedCategory()
{
    const QList<QTreeWidgetItem *> selected = ui->categoryList->selectedItems();
    if (ui->categoryList->topLevelItemCount() == 0 || selected.isEmpty())
        return;
    m_store.loadCategory(selected.first()->text(0));
    ui->nameBox->setText(m_store.currentCategoryName());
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
    if (ui->saveButton->text() == addingCaption) {
        m_store.addCategory(name);
    } else {
        const QString from = m_store.currentCategoryName();
        m_store.renameCategory(name);
        Q_EMIT categoryRenamed(from, name);
    }
    reloadList();
    ui->nameBox->clear();
}

void CategoryManagerDialog::deleteCategory()
{
    if (ui->categoryList->topLevelItemCount() == 0 || ui->nameBox->text().isEmpty())
        return;
    const int count = m_store.countNotesIn(m_store.currentCategoryName());
    if (count == 0)
        m_store.deleteCurrentCategory();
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

QAccessibleInterface *CategoryManagerDialog::createAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::Dialog);
}
