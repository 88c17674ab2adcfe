/*
 * Gives text columns in place; other values become UTF-8 in m_converted, valid only until the next
 * conversion.
 */
#include "store/postgresql/PostgresqlCursor.h"

std::optional<QByteArrayView> PostgresqlCursor::text(int column)
{
    if (const std::optional<QByteArrayView> text = m_query.text(column))
        return text;
    const QVariant other = m_query.value(column);
    if (other.isNull())
        return std::nullopt;
    m_converted = other.toString().toUtf8();
    return QByteArrayView(m_converted);
}
