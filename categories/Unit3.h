#pragma once

#include <QWidget>

#include <memory>

namespace Ui { class TBox; }
class TData;
class TForm1;

// The category manager: adds, renames and deletes categories. Created
// once, hidden, and only ever hidden and shown again. Its mode is the save
// button's caption: "保存" adds, "修改" renames the current category.
class TBox : public QWidget {
    Q_OBJECT
public:
    TBox(TForm1 *mainForm, TData &data);
    ~TBox() override;

    void FormShow();
    void bsSkinTreeView1Click();
    void bsSkinButton3Click();
    void bsSkinButton1Click();
    void bsSkinButton4Click();
    void bsSkinButton2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditingMode(bool editing);
    void addCategory(const QString &name);
    void renameCurrentCategory(const QString &newName);

    std::unique_ptr<Ui::TBox> ui;
    TForm1 *m_mainForm;
    TData &m_data;
};
