#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The keyword search on a PostgreSQL store. It finds exactly the notes the
// file's search finds, in the same order: those whose title or content is
// LIKE "%keyword%" as SQLite's LIKE compares (lower() under collation "C"
// folds A-Z alone; ESCAPE '' leaves a backslash itself), by their key.
//
// The server's index (the function "笔记_字组" and its GIN index, see
// schema-postgresql.sql) holds each note's characters and pairs of
// adjacent characters, lower-cased in the same way. A note can match only
// if it holds every character of a one-character run of the keyword's
// literal text and every pair of a longer run, so the index narrows the
// notes the LIKE then decides on. For a keyword of one or two characters
// without pattern characters, holding it is matching it: the index alone
// answers.
class PostgresqlSearch {
public:
    struct Statement {
        QString sql;
        QVariantList values;
        // Whether it reads the index: then it runs in a transaction of its
        // own after planSettings().
        bool narrowed = false;
    };
    // `indexed`: whether the database has the index.
    static Statement statementFor(const QString &keyword, bool indexed);

    // The planner's settings, for the transaction, that keep it to the
    // index. Its cost model charges the function's work to every row a
    // plan reads, also where the server never works it out (a bitmap
    // read of the index needs no recheck), and for a common character it
    // would pick a plan that works the function out for every note: a
    // thousand times the search.
    static QString planSettings();

    // What every note found holds: the characters of the runs of one and
    // the pairs of the longer runs between "%" and "_", lower-cased as the
    // search compares, each once. None when the keyword has no literal
    // text.
    static QStringList requiredTerms(const QString &keyword);
};
