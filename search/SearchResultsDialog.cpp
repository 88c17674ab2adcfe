#include "search/SearchResultsDialog.h"

#include "app/GuardedConnect.h"
#include "app/MainWindow.h"
#include "store/NoteStore.h"
#include "ui_SearchResultsDialog.h"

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

SearchResultsDialog::SearchResultsDialog(MainWindow *mainWindow, NoteStore &data)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::SearchResultsDialog>()), m_mainWindow(mainWindow), m_store(data)
{
    ui->setupUi(this);
    setFixedSize(477, 333);
    // Closing this window only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connectGuarded(ui->resultsList, &ResultsList::doubleClickedAnywhere, this, &SearchResultsDialog::openSelectedResult);
    connectGuarded(ui->closeButton, &QPushButton::clicked, this, &SearchResultsDialog::closeResults);
}

SearchResultsDialog::~SearchResultsDialog() = default;

void SearchResultsDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { fillList(); });
}

// Enter anywhere in the window presses "关闭", also while the list has the
// focus: it closes the window and opens no note.
void SearchResultsDialog::keyPressEvent(QKeyEvent *event)
{
    const bool plain = event->modifiers() == Qt::NoModifier
        || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        ui->closeButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchResultsDialog::fillList()
{
    ui->resultsList->clear();
    Dataset &found = m_store.searchResults;
    found.first();
    ListFill fill(*ui->resultsList);
    const int n = found.rowCount();
    for (int i = 0; i < n; ++i) {
        fill.append(found.fieldText(QStringLiteral("标题")));
        found.next();
    }
}

void SearchResultsDialog::openSelectedResult()
{
    const QList<QListWidgetItem *> selected = ui->resultsList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString title = selected.first()->text();
    m_mainWindow->clearEditorAndDate();
    m_mainWindow->loadNote(title, m_store.searchNote, false);
}

void SearchResultsDialog::closeResults()
{
    hide();
}
