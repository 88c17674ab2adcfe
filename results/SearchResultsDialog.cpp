#include "results/SearchResultsDialog.h"

#include "store/NoteStore.h"
#include "ui_SearchResultsDialog.h"
#include "widgets/GuardedConnect.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>

SearchResultsDialog::SearchResultsDialog(NoteStore &store)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::SearchResultsDialog>()), m_store(store)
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
    // The titles read before a failure stay listed; they are listed in one
    // go, so that a long list is laid out once.
    FoundNotes titles;
    const auto fill = qScopeGuard([&] { ui->resultsList->setTitles(titles); });
    m_store.readFoundTitles(titles);
}

// Shown from hidden, the window's show event fills the list once more,
// with the same titles.
void SearchResultsDialog::showResults()
{
    fillList();
    show();
    raise();
    activateWindow();
}

void SearchResultsDialog::openSelectedResult()
{
    if (const std::optional<QString> title = ui->resultsList->selectedTitle())
        Q_EMIT titleActivated(*title);
}

void SearchResultsDialog::closeResults()
{
    hide();
}

QAccessibleInterface *SearchResultsDialog::createAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::Dialog);
}
