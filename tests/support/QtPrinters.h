/*
 * gtest PrintTo overloads, so failures show Qt strings, string lists and variants as readable
 * text.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Readable Qt values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

inline void PrintTo(const QVariant &value, std::ostream *out)
{
    // A null variant prints NULL; any other prints its type and text, such as int(5).
    if (value.isNull())
        *out << "NULL";
    else
        *out << value.typeName() << '(' << value.toString().toStdString() << ')';
}
