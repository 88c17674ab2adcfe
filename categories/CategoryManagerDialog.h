#pragma once

#include <QWidget>

#include <memory>

namespace Ui { class CategoryManagerDialog; }
class NoteStore;
class MainWindow;

// The category manager: adds, renames and deletes categories. Created
// once, hidden, and only ever hidden and shown again. Its mode is the save
// button's caption: "保存" adds, "修改" renames the current category.
class CategoryManagerDialog : public QWidget {
    Q_OBJECT
public:
    CategoryManagerDialog(MainWindow *mainWindow, NoteStore &data);
    ~CategoryManagerDialog() override;

    void reloadList();
    void loadSelectedCategory();
    void startNewCategory();
    void saveCategory();
    void deleteCategory();
    void closeManager();
    void finishClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditingMode(bool editing);

    std::unique_ptr<Ui::CategoryManagerDialog> ui;
    MainWindow *m_mainWindow;
    NoteStore &m_store;
};
