/*
 * Reads a schema resource as UTF-8, strips its "--" comments, and splits the rest into trimmed
 * statements at each ";" outside a "$$" function body, dropping empty ones; a resource that cannot
 * be opened throws Failure.
 */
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
    // A function's body between "$$" holds statements of its own.
    QStringList statements;
    qsizetype start = 0;
    bool inBody = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('$') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('$')) {
            inBody = !inBody;
            // Skips the second "$", so "$$$" toggles once.
            ++i;
        } else if (text.at(i) == QLatin1Char(';') && !inBody) {
            statements << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // Text after the last ";" is kept as the final statement.
    statements << text.mid(start).trimmed();
    // Removes entries left empty by ";;" or a trailing ";".
    statements.removeAll(QString());
    return statements;
}
