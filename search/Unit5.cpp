#include "search/Unit5.h"

#include "app/GuardedConnect.h"
#include "app/Unit1.h"
#include "store/Unit2.h"
#include "ui_Unit5.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

namespace {

// Titles are appended in one go when the fill ends, also when a failure
// ends it at a row: the titles read before that row stay listed.
class ListFill {
public:
    explicit ListFill(QListWidget &list) : m_list(list) {}
    ~ListFill() { m_list.addItems(m_titles); }
    void append(const QString &title) { m_titles.append(title); }

private:
    QListWidget &m_list;
    QStringList m_titles;
};

}

TAboutBox1::TAboutBox1(TForm1 *mainForm, TData &data)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TAboutBox1>()), m_mainForm(mainForm), m_data(data)
{
    ui->setupUi(this);
    setFixedSize(477, 333);
    // Closing this window only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connectGuarded(ui->ListBox1, &ResultsList::doubleClickedAnywhere, this, &TAboutBox1::ListBox1DblClick);
    connectGuarded(ui->OKButton, &QPushButton::clicked, this, &TAboutBox1::OKButtonClick);
}

TAboutBox1::~TAboutBox1() = default;

void TAboutBox1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

// Enter anywhere in the window presses "关闭", also while the list has the
// focus: it closes the window and opens no note.
void TAboutBox1::keyPressEvent(QKeyEvent *event)
{
    const bool plain = event->modifiers() == Qt::NoModifier
        || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        ui->OKButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TAboutBox1::FormShow()
{
    ui->ListBox1->clear();
    Dataset &found = m_data.ADOQuery3;
    found.first();
    ListFill fill(*ui->ListBox1);
    const int n = found.rowCount();
    for (int i = 0; i < n; ++i) {
        fill.append(found.fieldText(QStringLiteral("标题")));
        found.next();
    }
}

void TAboutBox1::ListBox1DblClick()
{
    const QList<QListWidgetItem *> selected = ui->ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    const QString title = selected.first()->text();
    m_mainForm->clearEditorAndDate();
    m_mainForm->loadNote(title, m_data.ADOQuery4, false);
}

void TAboutBox1::OKButtonClick()
{
    hide();
}
