/*
 * Builds the main window and reloads its view from the data module. The constructor sets up the
 * tree, the pop-up menu, the editor fonts and the status panels, connects the commands, and sets
 * the product code. Each show the program makes (not one from the window system) runs the
 * promotion prelude and then rebuildView. rebuildView refills the tree from the category dataset,
 * running one title query per category, then the category box, the editor buttons and the note
 * count. Mouse events of the tree's viewport and of the search box pass through eventFilter, which
 * turns left releases into TreeView1Click and search box clicks into bsSkinEdit1Click.
 */
#include "app/Unit1.h"

#include "app/GuardedConnect.h"
#include "app/Prompts.h"
#include "categories/Unit3.h"
#include "search/Unit5.h"
#include "store/Unit2.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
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

// The main tree is rebuilt from scratch by every reload. The nodes appended
// so far are shown whenever the rebuild ends, also when a failure ends it
// half-way.
class TreeRebuild {
public:
    // The model is emptied at once, so the tree shows nothing while the datasets are read.
    explicit TreeRebuild(CategoryTreeModel &model) : m_model(model) { m_model.setCategories({}); }
    // The destructor also runs when an exception unwinds the rebuild, so the categories appended
    // before the failure still reach the model.
    ~TreeRebuild() { m_model.setCategories(std::move(m_categories)); }
    QVector<CategoryTreeModel::Category> &categories() { return m_categories; }

private:
    CategoryTreeModel &m_model;
    QVector<CategoryTreeModel::Category> m_categories;
};

}

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    m_tree = new CategoryTreeModel(this);
    ui->TreeView1->setModel(m_tree);
    // Long titles in the narrow pane scroll sideways rather than being cut.
    ui->TreeView1->setTextElideMode(Qt::ElideNone);
    ui->TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->TreeView1->header()->setStretchLastSection(false);
    // The filter sits on the viewport, not on the view, because the viewport receives the mouse
    // events.
    ui->TreeView1->viewport()->installEventFilter(this);
    ui->DateTimePicker1->hide();

    // Both menu actions are shared with the editor: N1 deletes like Button4, and N2 opens the same
    // window as bsSkinSpeedButton2.
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(ui->N1);
    pm1->addAction(ui->N2);

    // Arial as designed; CJK text falls back to a font that has it.
    QFont editorFont;
    editorFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Noto Sans CJK SC")});
    editorFont.setPixelSize(19);
    for (QPlainTextEdit *box : {ui->SeSkinMemo1, ui->bsSkinMemo21}) {
        box->setFont(editorFont);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, Qt::black);
        box->setPalette(palette);
    }

    ui->bsSkinSplitter1->setSizes({150, 846});
    ui->bsSkinSplitter1->setStretchFactor(1, 1);
    ui->bsSkinStatusPanel3->setText(siteAddress());
    ui->bsSkinStatusPanel2->setText(QStringLiteral("Emali：") + contactEmail);

    // wireCommands runs before FormCreate, and both run before the first show, which reads
    // ProductCode through the prelude.
    wireCommands();
    FormCreate();
}

TForm1::~TForm1() = default;

TData &TForm1::data()
{
    // setDataModule must be called before any command or show reaches the datasets.
    Q_ASSERT(m_data);
    return *m_data;
}

void TForm1::wireCommands()
{
    connectGuarded(ui->bsSkinSpeedButton1, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton1Click);
    connectGuarded(ui->bsSkinSpeedButton2, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton2Click);
    connectGuarded(ui->N2, &QAction::triggered, this, &TForm1::bsSkinSpeedButton2Click);
    connectGuarded(ui->bsSkinSpeedButton7, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton7Click);
    connectGuarded(ui->bsSkinSpeedButton4, &QToolButton::clicked, this, &TForm1::bsSkinSpeedButton4Click);
    connectGuarded(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connectGuarded(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connectGuarded(ui->N1, &QAction::triggered, this, &TForm1::Button4Click);
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this, &TForm1::showTreeMenu);
    ui->bsSkinEdit1->installEventFilter(this);
}

void TForm1::FormCreate()
{
    ProductCode = QStringLiteral("kovadu");
    ui->StatusBar1->setFixedHeight(48);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore after minimizing, and
    // triggers no reload.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    // canClose starts true, and FormCloseQuery overwrites it with the user's answer.
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::FormCloseQuery(bool &canClose)
{
    canClose = askCloseQuestion(this);
    // When the user agrees, the whole application quits, not only this window.
    if (canClose)
        QCoreApplication::quit();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->TreeView1->viewport()) {
        // The cast is read only after the type checks below, because && stops evaluating once a
        // type check fails.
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
            runGuarded([this] { TreeView1Click(); });
        // A click on the empty part leaves the selection as it was; the
        // view itself would clear it.
        if (leftButton && !ui->TreeView1->indexAt(mouse->position().toPoint()).isValid())
            return true;
    } else if (watched == ui->bsSkinEdit1 && event->type() == QEvent::MouseButtonRelease) {
        // The release is still passed on below, so the edit keeps its normal handling after the
        // selectAll.
        runGuarded([this] { bsSkinEdit1Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showTreeMenu(const QPoint &pos)
{
    pm1->popup(ui->TreeView1->viewport()->mapToGlobal(pos));
}

void TForm1::TreeView1Addition(CategoryTreeModel::Node &node, int level)
{
    // Categories (level 0) get image 0 and titles (level 1) image 1. Selected nodes of both levels
    // show image 2.
    node.imageIndex = level == 0 ? 0 : 1;
    node.selectedIndex = 2;
}

void TForm1::FormShow()
{
    promotionPrelude();
    // Each show and each save, modify, delete or cancel runs the prelude again before the rebuild.
    rebuildView();
}

void TForm1::rebuildView()
{
    ui->DateTimePicker1->setDate(QDate::currentDate());

    {
        // The block ends the rebuild, and so publishes the tree, before the category box is
        // filled.
        TreeRebuild tree(*m_tree);
        Dataset &LB = data().LB;
        Dataset &QBZ = data().QBZ;
        LB.reread();
        LB.first();
        const int n = LB.rowCount();
        for (int i = 0; i < n; ++i) {
            CategoryTreeModel::Category category;
            category.node.text = LB.fieldText(QStringLiteral("类别"));
            TreeView1Addition(category.node, 0);
            tree.categories().push_back(std::move(category));
            // The titles are filled in place through the stored element, because the category
            // itself was moved into the vector.
            auto &titles = tree.categories().back().titles;

            // The category is bound as a value, so one query per category reads only that
            // category's titles.
            QBZ.setStatement(QStringLiteral("select * from 笔记 where 类别=? order by 类别"),
                             {tree.categories().back().node.text});
            QBZ.open();
            const int m = QBZ.rowCount();
            titles.reserve(m);
            // m rows are read; for example three notes in a category give three title nodes under
            // it.
            for (int j = 0; j < m; ++j) {
                CategoryTreeModel::Node title{QBZ.fieldText(QStringLiteral("标题"))};
                TreeView1Addition(title, 1);
                title.imageIndex = 1;
                titles.push_back(std::move(title));
                QBZ.next();
            }
            LB.next();
        }
    }

    Dataset &LB = data().LB;
    ui->SeSkinComboBox1->clear();
    // The loop above left LB past its last row, so it is rewound before its categories are read a
    // second time.
    LB.first();
    const int n = LB.rowCount();
    for (int i = 0; i < n; ++i) {
        ui->SeSkinComboBox1->addItem(LB.fieldText(QStringLiteral("类别")));
        LB.next();
    }

    // After a reload no note is open in the editor, so modify, save and delete are hidden and the
    // menu's delete is disabled.
    ui->Button4->hide();
    ui->Button1->hide();
    ui->Button2->hide();
    ui->N1->setEnabled(false);

    // The note dataset is reread so that the count includes notes saved just before this reload.
    data().BZ.reread();
    ui->bsSkinStatusPanel1->setText(QStringLiteral("现共有记录: ") + QString::number(data().BZ.rowCount())
                                    + QStringLiteral(" 个"));
}

void TForm1::bsSkinSpeedButton2Click()
{
    // setWindows must be called before this button can be clicked.
    m_box->show();
    m_box->raise();
    m_box->activateWindow();
}
