#pragma once

#include "store/RowCursor.h"
#include "store/postgresql/PostgresQuery.h"

#include <QByteArray>

// The rows of a select run on the server, held whole (PostgresQuery).
class PostgresqlCursor final : public RowCursor {
public:
    explicit PostgresqlCursor(PostgresQuery query) : m_query(std::move(query)) {}

    bool next() override { return m_query.next(); }
    qint64 integer(int column) const override { return m_query.integer(column); }
    QVariant value(int column) const override { return m_query.value(column); }
    std::optional<QByteArrayView> text(int column) override;

private:
    PostgresQuery m_query;
    QByteArray m_converted; // a value that is not text, as text
};
