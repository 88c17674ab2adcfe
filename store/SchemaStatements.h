#pragma once

#include <QString>
#include <QStringList>

// The statements of a schema file built into the program (`resource`, as
// ":/schema.sql"), one per entry, without their comments. A function's
// body is quoted as $$…$$.
QStringList schemaStatements(const QString &resource);
