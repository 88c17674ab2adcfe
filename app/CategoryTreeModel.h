#pragma once

#include "store/NoteStore.h"

#include <QAbstractItemModel>
#include <QVector>

// The category tree's nodes: categories at the top level, the titles of
// their notes below. A node is its text; there is no data behind it. Built
// whole by the main view reload and shown at once, so a tree of 100,000
// titles costs one model reset, not one signal per node.
class CategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void setCategories(QVector<NoteStore::CategoryTitles> categories);
    const QVector<NoteStore::CategoryTitles> &categories() const { return m_categories; }

    // Level 0 for a category, 1 for a title.
    static int level(const QModelIndex &index) { return index.internalId() == 0 ? 0 : 1; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The tree's caption: its header is never shown, but Qt's accessible
    // tree still counts it, and would read out the column's number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QString *textAt(const QModelIndex &index) const;

    // A title's internal id is its category's row + 1; a category's is 0.
    QVector<NoteStore::CategoryTitles> m_categories;
};
