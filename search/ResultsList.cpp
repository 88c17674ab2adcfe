/*
 * Shows each title on one line through a delegate that turns line breaks into spaces, leaving the
 * stored text whole, and signals every left double click once the base view has handled it.
 */
#include "search/ResultsList.h"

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
        // The pair \r\n is matched before single breaks, so "a\r\nb" shows as "a b", not with two
        // spaces.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
        return QStyledItemDelegate::displayText(value, locale).replace(lineBreak, QStringLiteral(" "));
    }
};

}

ResultsList::ResultsList(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new OneLineDelegate(this));
}

void ResultsList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClickedAnywhere();
}
