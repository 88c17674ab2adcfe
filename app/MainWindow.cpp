#include "app/MainWindow.h"

#include "widgets/GuardedConnect.h"
#include "widgets/Prompts.h"
#include "store/NoteStore.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShowEvent>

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
    ui->dateHolder->hide();

    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(QStringLiteral("treeMenu"));
    m_treeMenu->addAction(ui->deleteAction);
    m_treeMenu->addAction(ui->categoryManagerAction);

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

    wireCommands();
    setUpOnCreation();
}

MainWindow::~MainWindow() = default;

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

void MainWindow::setUpOnCreation()
{
    productCode = QStringLiteral("kovadu");
    ui->statusBar->setFixedHeight(48);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { reloadView(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    confirmClose(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void MainWindow::confirmClose(bool &canClose)
{
    canClose = askCloseQuestion(this);
    if (canClose)
        QCoreApplication::quit();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->categoryTree->viewport()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A right click opens the pop-up menu and neither selects nor loads.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            && mouse->button() == Qt::RightButton)
            return true;
        const QEvent::Type type = event->type();
        const bool leftButton = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                                 || type == QEvent::MouseButtonRelease)
                                && mouse->button() == Qt::LeftButton;
        // The tree acts on the node selected once the click is over, also
        // when the click landed on its empty part.
        if (leftButton && type == QEvent::MouseButtonRelease)
            runGuarded([this] { openSelectedTitle(); });
        // A click on the empty part leaves the selection as it was; the
        // view itself would clear it.
        if (leftButton && !ui->categoryTree->indexAt(mouse->position().toPoint()).isValid())
            return true;
    } else if (watched == ui->searchBox && event->type() == QEvent::MouseButtonRelease) {
        runGuarded([this] { selectSearchText(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showTreeMenu(const QPoint &pos)
{
    m_treeMenu->popup(ui->categoryTree->viewport()->mapToGlobal(pos));
}

void MainWindow::reloadView()
{
    promotionPrelude();
    rebuildView();
}

void MainWindow::rebuildView()
{
    ui->dateHolder->setDate(QDate::currentDate());

    {
        // The nodes read so far are shown whenever the rebuild ends, also
        // when a failure ends it half-way.
        m_tree->setCategories({});
        QVector<NoteStore::CategoryTitles> tree;
        const auto showTree = qScopeGuard([&] { m_tree->setCategories(std::move(tree)); });
        store().readCategoryTree(tree);
    }

    ui->categoryBox->clear();
    {
        QStringList names;
        const auto fillList = qScopeGuard([&] { ui->categoryBox->addItems(names); });
        store().readCategoryNames(names);
    }

    ui->deleteButton->hide();
    ui->modifyButton->hide();
    ui->saveButton->hide();
    ui->deleteAction->setEnabled(false);

    ui->noteCountPanel->setText(QStringLiteral("现共有记录: ") + QString::number(store().noteCount())
                                + QStringLiteral(" 个"));
}

void MainWindow::showCategoryManager()
{
    Q_EMIT categoryManagerRequested();
}
