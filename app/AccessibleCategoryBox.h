#pragma once

#include <QAccessibleWidget>

class CategoryBox;

// The category box as assistive technology meets it: a combo box named by
// its label ("分类"), whose value is the name it shows (which the program
// may set apart from the list's selection), and whose list is its child.
// Qt's own interface for a combo box names it by its value on Linux, so a
// screen reader would say "工作" where a sighted user reads "分类 工作".
class AccessibleCategoryBox : public QAccessibleWidget {
public:
    explicit AccessibleCategoryBox(CategoryBox *box);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    CategoryBox *box() const;
};
