#include "app/MainWindow.h"

#include "app/CategoryTreeModel.h"
#include "app/LongParagraphLayout.h"
#include "app/NoteEditor.h"
#include "promo/PromotionPrelude.h"
#include "store/NoteStore.h"
#include "store/NoteIndex.h"
#include "ui_MainWindow.h"
#include "widgets/GuardedConnect.h"
#include "widgets/Prompts.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTextDocument>

#include <limits>

namespace {

const QString contactEmail = QStringLiteral("support@quorvane.example");

// The maker's web site as shown to the user: the base URL without its scheme.
QString siteAddress()
{
    QString address = QStringLiteral(QUORVANE_BASE_URL);
    address.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
    return address;
}

}

MainWindow::MainWindow(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    m_tree = new CategoryTreeModel(this);
    ui->categoryTree->setModel(m_tree);
    // Long titles in the narrow pane scroll sideways rather than being cut.
    ui->categoryTree->setTextElideMode(Qt::ElideNone);
    ui->categoryTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->categoryTree->header()->setStretchLastSection(false);
    ui->categoryTree->viewport()->installEventFilter(this);
    ui->categoryTree->installEventFilter(this);
    ui->dateHolder->hide();
    // The keyword has no length limit of its own; Qt's default would cut a
    // pasted one at 32,767 characters without a word.
    ui->searchBox->setMaxLength(std::numeric_limits<int>::max());

    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(QStringLiteral("treeMenu"));
    m_treeMenu->addAction(ui->deleteAction);
    m_treeMenu->addAction(ui->categoryManagerAction);

    // Set before the font, which the box gives to its document.
    for (QPlainTextEdit *box : {ui->titleBox, ui->contentBox}) {
        auto *document = new QTextDocument(box);
        document->setDocumentLayout(new LongParagraphLayout(document));
        box->setDocument(document);
        // As the box does for the document it makes itself: text is
        // measured for the box, not for the screen.
        document->documentLayout()->setPaintDevice(box->viewport());
    }

    // Arial as designed; CJK text falls back to a font that has it.
    QFont editorFont;
    editorFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Noto Sans CJK SC")});
    editorFont.setPixelSize(19);
    for (QPlainTextEdit *box : {ui->titleBox, ui->contentBox}) {
        box->setFont(editorFont);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, Qt::black);
        box->setPalette(palette);
    }

    ui->splitter->setSizes({150, 846});
    ui->splitter->setStretchFactor(1, 1);
    ui->sitePanel->setText(siteAddress());
    ui->contactPanel->setText(QStringLiteral("Emali：") + contactEmail);

    m_editor = std::make_unique<NoteEditor>(NoteEditor::Widgets{
        ui->categoryBox, ui->dateHolder, ui->titleBox, ui->contentBox, ui->modifyButton, ui->saveButton,
        ui->deleteButton, ui->deleteAction});
    m_promotionPrelude = std::make_unique<PromotionPrelude>(*ui->topBanner, *ui->bottomBanner, &reportFailure);
    ui->statusBar->setFixedHeight(48);

    wireCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::setStore(NoteStore *store)
{
    m_store = store;
    m_editor->setStore(store);
    // The search index of a file that has none is built in the background
    // (a long while on a large file); the search scans meanwhile.
    // A store without an index of its own has nothing to show.
    NoteIndex *index = store->searchIndex();
    if (!index)
        return;
    connectGuarded(index, &NoteIndex::buildProgress, this, &MainWindow::showIndexProgress);
    connectGuarded(index, &NoteIndex::readyChanged, this, &MainWindow::showIndexReadiness);
    connectGuarded(index, &NoteIndex::unavailable, this, &MainWindow::hideIndexProgress);
}

void MainWindow::showIndexProgress(qint64 done, qint64 total)
{
    // The bar counts in thousandths: its values are ints.
    ui->indexProgress->setRange(0, 1000);
    ui->indexProgress->setValue(total > 0 ? int(done * 1000 / total) : 0);
    ui->indexProgress->show();
}

void MainWindow::showIndexReadiness(bool ready)
{
    if (ready)
        hideIndexProgress();
}

void MainWindow::hideIndexProgress()
{
    ui->indexProgress->hide();
}

NoteStore &MainWindow::store()
{
    Q_ASSERT(m_store);
    return *m_store;
}

void MainWindow::wireCommands()
{
    connectGuarded(ui->newNoteButton, &QToolButton::clicked, this, &MainWindow::startNewNote);
    connectGuarded(ui->categoryManagerButton, &QToolButton::clicked, this, &MainWindow::showCategoryManager);
    connectGuarded(ui->categoryManagerAction, &QAction::triggered, this, &MainWindow::showCategoryManager);
    connectGuarded(ui->refreshButton, &QToolButton::clicked, this, &MainWindow::refresh);
    connectGuarded(ui->searchButton, &QToolButton::clicked, this, &MainWindow::search);
    connectGuarded(ui->modifyButton, &QPushButton::clicked, this, &MainWindow::saveChanges);
    connectGuarded(ui->saveButton, &QPushButton::clicked, this, &MainWindow::saveNewNote);
    connectGuarded(ui->deleteButton, &QPushButton::clicked, this, &MainWindow::deleteCurrentNote);
    connectGuarded(ui->deleteAction, &QAction::triggered, this, &MainWindow::deleteCurrentNote);
    connect(ui->categoryTree, &QWidget::customContextMenuRequested, this, &MainWindow::showTreeMenu);
    ui->searchBox->installEventFilter(this);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { reloadView(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

bool MainWindow::confirmClose()
{
    const bool end = askCloseQuestion(this);
    // The event loop ends without closing the windows one by one: quit()
    // would close each of them, so that the main window asked its question
    // a second time and the category manager ran its close work (a whole
    // main view reload) on the way out.
    if (end)
        QCoreApplication::exit(0);
    return end;
}

QAccessibleInterface *MainWindow::createAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::Window);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool mouseButton = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                             || type == QEvent::MouseButtonRelease;
    if (watched == ui->categoryTree->viewport() && mouseButton) {
        if (filterTreeClick(static_cast<const QMouseEvent &>(*event)))
            return true;
    } else if (watched == ui->categoryTree->viewport() && type == QEvent::ToolTip) {
        showCutTitle(static_cast<const QHelpEvent &>(*event));
        return true;
    } else if (watched == ui->categoryTree && type == QEvent::KeyPress) {
        if (openTitleByKey(static_cast<const QKeyEvent &>(*event)))
            return true;
    } else if (watched == ui->searchBox && type == QEvent::MouseButtonRelease) {
        runGuarded([this] { selectSearchText(); });
    }
    return QWidget::eventFilter(watched, event);
}

// True when the tree itself must not see the event.
bool MainWindow::filterTreeClick(const QMouseEvent &mouse)
{
    // A right click opens the pop-up menu and neither selects nor loads.
    if (mouse.type() != QEvent::MouseButtonRelease && mouse.button() == Qt::RightButton)
        return true;
    if (mouse.button() != Qt::LeftButton)
        return false;
    // The tree acts on the node selected once the click is over, also when
    // the click landed on its empty part.
    if (mouse.type() == QEvent::MouseButtonRelease)
        runGuarded([this] { openSelectedTitle(); });
    // A click on the empty part leaves the selection as it was; the view
    // itself would clear it.
    return !ui->categoryTree->indexAt(mouse.position().toPoint()).isValid();
}

// Enter and Space on a title open it as a click does; on a category node,
// and with modifiers, the keys keep what the tree does with them.
bool MainWindow::openTitleByKey(const QKeyEvent &key)
{
    const bool opening = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space;
    if (!opening || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const QModelIndexList selected = ui->categoryTree->selectionModel()->selectedIndexes();
    if (selected.isEmpty() || CategoryTreeModel::level(selected.first()) != 1)
        return false;
    runGuarded([this] { openSelectedTitle(); });
    return true;
}

// The pane is narrow and titles are not shortened: one that runs past its
// edge shows whole in a tooltip.
void MainWindow::showCutTitle(const QHelpEvent &help)
{
    QTreeView *tree = ui->categoryTree;
    const QModelIndex node = tree->indexAt(help.pos());
    const QRect cell = tree->visualRect(node);
    const QString text = node.data(Qt::DisplayRole).toString();
    // The picture, its gap and the text's margins before the text's end.
    const int end = cell.left() + tree->iconSize().width() + 4 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree)
                    + tree->fontMetrics().horizontalAdvance(text);
    if (node.isValid() && (cell.left() < 0 || end > tree->viewport()->width()))
        QToolTip::showText(help.globalPos(), text, tree->viewport(), cell);
    else
        QToolTip::hideText();
}

void MainWindow::showTreeMenu(const QPoint &pos)
{
    m_treeMenu->popup(ui->categoryTree->viewport()->mapToGlobal(pos));
}

void MainWindow::reloadView()
{
    m_promotionPrelude->run();
    rebuildView();
}

void MainWindow::rebuildView()
{
    m_editor->setDateToToday();
    {
        // The nodes read so far are shown whenever the rebuild ends, also
        // when a failure ends it half-way, from the tree's top: a reset of
        // the model keeps the scroll position of the nodes it dropped.
        m_tree->setCategories({});
        QVector<NoteStore::CategoryTitles> tree;
        const auto showTree = qScopeGuard([&] {
            m_tree->setCategories(std::move(tree));
            ui->categoryTree->scrollToTop();
        });
        store().readCategoryTree(tree);
    }
    m_editor->refillCategoryList();
    m_editor->hideCommands();
    ui->noteCountPanel->setText(QStringLiteral("现共有记录: ") + QString::number(store().noteCount())
                                + QStringLiteral(" 个"));
    Q_EMIT viewRebuilt();
}

void MainWindow::openSelectedTitle()
{
    const QModelIndexList selected = ui->categoryTree->selectionModel()->selectedIndexes();
    if (m_tree->rowCount() == 0 || selected.isEmpty())
        return;
    const QModelIndex node = selected.first();
    if (CategoryTreeModel::level(node) != 1)
        return;
    m_editor->loadNote(node.data(Qt::DisplayRole).toString(), NoteSource::Tree, true);
}

void MainWindow::startNewNote()
{
    m_editor->startNewNote();
}

// Every command that writes ends with the main view reload.
void MainWindow::saveNewNote()
{
    if (m_editor->saveNewNote())
        reloadView();
}

void MainWindow::saveChanges()
{
    m_editor->saveChanges();
    reloadView();
}

void MainWindow::deleteCurrentNote()
{
    if (m_editor->deleteCurrentNote())
        reloadView();
}

void MainWindow::refresh()
{
    m_editor->clearForRefresh();
    reloadView();
}

void MainWindow::showCategoryManager()
{
    Q_EMIT categoryManagerRequested();
}

// Every click selects the whole box, so that typing replaces the prompt or
// the last keyword.
void MainWindow::selectSearchText()
{
    ui->searchBox->selectAll();
}

// The keyword is taken as typed: untrimmed, possibly empty or still the
// prompt.
void MainWindow::search()
{
    store().searchNotes(ui->searchBox->text());
    Q_EMIT searchResultsReady();
}

void MainWindow::followCategoryRename(const QString &from, const QString &to)
{
    m_editor->followCategoryRename(from, to);
}

void MainWindow::openSearchResult(const QString &title)
{
    m_editor->clearWithTodaysDate();
    m_editor->loadNote(title, NoteSource::Search, false);
}
