/*
 * Exposes FoundNotes as a flat list model with one row per note, fetching each title only when a
 * view asks for it.
 */
#include "results/FoundTitlesModel.h"

void FoundTitlesModel::setFound(const FoundNotes &found)
{
    // A reset tells attached views that every row may have changed.
    beginResetModel();
    m_found = found;
    endResetModel();
}

int FoundTitlesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_found.size());
}

QVariant FoundTitlesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // A note without a title shows as empty text.
    return m_found.title(index.row()).value_or(QString());
}
