/*
 * Serves a two-level tree from a vector of categories, each with its titles. The internal id tells
 * the levels apart, so parent() recovers a title's category without stored pointers. setCategories
 * swaps the whole vector inside a model reset, which invalidates every index handed out before.
 */
#include "app/CategoryTreeModel.h"

#include "widgets/TreePictures.h"

void CategoryTreeModel::setCategories(QVector<NoteStore::CategoryTitles> categories)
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
    // Only categories have children; a title as parent, or a row past the category's titles, gives
    // an invalid index.
    if (level(parent) != 0 || row >= m_categories[parent.row()].titles.size())
        return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex CategoryTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || level(child) == 0)
        return {};
    // Example: a title with internal id 3 belongs to the category at row 2.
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

const QString *CategoryTreeModel::textAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (level(index) == 0)
        return &m_categories[index.row()].category;
    // The pointer points into m_categories and is valid only until the next setCategories.
    return &m_categories[int(index.internalId() - 1)].titles[index.row()];
}

// Every node shows the open folder while it is selected; otherwise a
// category shows the closed folder and a title the page of text.
QVariant CategoryTreeModel::data(const QModelIndex &index, int role) const
{
    const QString *text = textAt(index);
    if (!text)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return *text;
    case Qt::DecorationRole:
        return TreePictures::icon(level(index) == 0 ? TreePicture::ClosedFolder : TreePicture::Page,
                                  TreePicture::OpenFolder);
    default:
        return {};
    }
}

QVariant CategoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("笔记分类");
    return {};
}
