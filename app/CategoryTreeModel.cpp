#include "app/CategoryTreeModel.h"

#include "app/ImageList2.h"

void CategoryTreeModel::Titles::append(const Node &node)
{
    m_texts += node.text;
    m_entries.push_back({m_texts.size(), node.imageIndex, node.selectedIndex});
}

CategoryTreeModel::Node CategoryTreeModel::Titles::at(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_entries[index - 1].end;
    const Entry &entry = m_entries[index];
    return {m_texts.mid(start, entry.end - start), entry.imageIndex, entry.selectedIndex};
}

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

CategoryTreeModel::Node CategoryTreeModel::nodeAt(const QModelIndex &index) const
{
    if (level(index) == 0)
        return m_categories[index.row()].node;
    return m_categories[int(index.internalId() - 1)].titles.at(index.row());
}

QVariant CategoryTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node.text;
    case Qt::DecorationRole:
        return node.imageIndex < 0 ? QVariant() : QVariant(ImageList2::icon(node.imageIndex, node.selectedIndex));
    default:
        return {};
    }
}
