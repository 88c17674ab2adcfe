/*
 * Returns the value after "name=" in a report, matched at the start or after whitespace.
 */
#include "tests/support/BenchReport.h"

#include <QRegularExpression>

QString benchFigure(const QString &report, const QString &name)
{
    const QRegularExpression re(QStringLiteral("(?:^|\\s)%1=(\\S+)").arg(QRegularExpression::escape(name)));
    return re.match(report).captured(1);
}
