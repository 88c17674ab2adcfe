#pragma once

#include <QString>
#include <QStringList>

// The statements of a schema file built into the program (`resource`, as
// ":/schema.sql"), one per entry, without their comments.
QStringList schemaStatements(const QString &resource);
