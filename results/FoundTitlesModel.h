#pragma once

#include "store/FoundNotes.h"

#include <QAbstractListModel>

// The titles of the notes a search found, one entry each, read from the
// notes found only when a view asks for them.
class FoundTitlesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Lists `found` in place of what was listed.
    void setFound(const FoundNotes &found);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    FoundNotes m_found;
};
