#pragma once

#include <QString>

#include <optional>
#include <vector>

struct pg_conn;

// The floor of the reload and the search on a PostgreSQL store: the
// statements the note store sends, sent through libpq directly on a
// connection of its own, each in one round trip with its values as
// parameters, as the store sends them. Reading a text touches its bytes.
class PostgresqlFloor {
public:
    explicit PostgresqlFloor(const QString &uri);
    ~PostgresqlFloor();
    PostgresqlFloor(const PostgresqlFloor &) = delete;
    PostgresqlFloor &operator=(const PostgresqlFloor &) = delete;

    struct ReloadCounts {
        qint64 categories = 0;
        qint64 titles = 0;
        qint64 notes = 0;
    };
    // The category table, the titles of each category, the category table
    // again and the note count.
    ReloadCounts reload();
    // The number of notes the search finds; with `rows`, their keys and
    // titles too, to check another search's against.
    struct Row {
        qint64 key = 0;
        std::optional<QString> title;
    };
    qint64 search(const QString &keyword, std::vector<Row> *rows = nullptr);

    quint64 touched() const { return m_touched; }

private:
    struct Result;
    Result exec(const char *sql, const QByteArray *value = nullptr, const QByteArray *second = nullptr);

    pg_conn *m_connection = nullptr;
    quint64 m_touched = 0;
};
