#include "app/CategoryTreeModel.h"

#include "app/TreePictures.h"

void CategoryTreeModel::setCategories(QVector<Category> categories)
{
    beginResetModel();
    m_categories = std::move(categories);
    endResetModel();
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_categories.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (level(parent) != 0 || row >= m_categories[parent.row()].titles.size())
        return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex CategoryTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || level(child) == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int CategoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_categories.size();
    return level(parent) == 0 ? m_categories[parent.row()].titles.size() : 0;
}

int CategoryTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

const CategoryTreeModel::Node *CategoryTreeModel::nodeAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (level(index) == 0)
        return &m_categories[index.row()].node;
    return &m_categories[int(index.internalId() - 1)].titles[index.row()];
}

QVariant CategoryTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node->text;
    case Qt::DecorationRole:
        return node->imageIndex < 0 ? QVariant() : QVariant(TreePictures::icon(node->imageIndex, node->selectedIndex));
    default:
        return {};
    }
}
