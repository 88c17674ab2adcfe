#pragma once

#include "widgets/AccessibleInterfaceSource.h"

#include <QWidget>

#include <memory>

namespace Ui { class CategoryManagerDialog; }
class NoteStore;

// The category manager: adds, renames and deletes categories. Created
// once, hidden, and only ever hidden and shown again. Its mode is the save
// button's caption: "保存" adds, "修改" renames the current category. The
// main window learns of the changes when the manager closes.
class CategoryManagerDialog : public QWidget, public AccessibleInterfaceSource {
    Q_OBJECT
public:
    explicit CategoryManagerDialog(NoteStore &store);
    ~CategoryManagerDialog() override;

    // Shows the window in front; the list is reloaded only when the window
    // was hidden.
    void present();

    void reloadList();
    void loadSelectedCategory();
    void startNewCategory();
    void saveCategory();
    void deleteCategory();
    void closeManager();

    QAccessibleInterface *createAccessibleInterface() override;

Q_SIGNALS:
    // Every close of the window, before it hides; the main view reloads.
    void closed();
    // A category was renamed here, with its notes: the editor's note moved
    // with it.
    void categoryRenamed(const QString &from, const QString &to);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditingMode(bool editing);

    std::unique_ptr<Ui::CategoryManagerDialog> ui;
    NoteStore &m_store;
};
