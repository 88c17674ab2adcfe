#include "results/ResultsList.h"

#include "results/FoundTitlesModel.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace {

// Draws a title of several lines on one line, its breaks shown as spaces.
class OneLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
        return QStyledItemDelegate::displayText(value, locale).replace(lineBreak, QStringLiteral(" "));
    }
};

}

ResultsList::ResultsList(QWidget *parent) : QListView(parent), m_titles(new FoundTitlesModel(this))
{
    setModel(m_titles);
    setItemDelegate(new OneLineDelegate(this));
    // The titles are read, never edited here.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every entry is one line high: the list is laid out without reading
    // every title to measure it.
    setUniformItemSizes(true);
}

void ResultsList::setTitles(const FoundNotes &found)
{
    m_titles->setFound(found);
}

std::optional<QString> ResultsList::selectedTitle() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first().data(Qt::EditRole).toString();
}

void ResultsList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClickedAnywhere();
}
