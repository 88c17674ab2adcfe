#include "store/SchemaStatements.h"

#include "common/Failure.h"

#include <QFile>
#include <QRegularExpression>

QStringList schemaStatements(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The note database schema is missing from the program"));
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList statements;
    for (const QString &part : text.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}
