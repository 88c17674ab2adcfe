/*
 * Registers a full-text function that copies a single term's matching note keys into a caller's
 * Sink. collect checks its arguments, then runs the term's own query through xQueryPhrase, and
 * append pushes each row's key until the Sink's `most` is reached.
 */
#include "store/sqlite/searchindex/MatchedKeys.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/FullTextApi.h"

#include <sqlite3.h>

#include <new>

namespace {

int append(const Fts5ExtensionApi *api, Fts5Context *row, void *data)
{
    auto *sink = static_cast<MatchedKeys::Sink *>(data);
    // With `most` 3, the fourth row sets tooMany and SQLITE_DONE ends the query, leaving exactly
    // three keys, which xQueryPhrase reports as SQLITE_OK.
    if (sink->keys->size() >= sink->most) {
        sink->tooMany = true;
        return SQLITE_DONE;
    }
    try {
        sink->keys->push_back(api->xRowid(row));
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

void collect(const Fts5ExtensionApi *api, Fts5Context *query, sqlite3_context *context, int count,
             sqlite3_value **values)
{
    // Null when the argument is not a pointer bound with pointerType.
    auto *sink = count == 1 ? static_cast<MatchedKeys::Sink *>(sqlite3_value_pointer(values[0], MatchedKeys::pointerType))
                            : nullptr;
    if (!sink || api->xPhraseCount(query) != 1) {
        sqlite3_result_error(context, "quorvane_keys takes a sink and a single term", -1);
        return;
    }
    // The term's own query, run from the first note whatever row this is.
    const int rc = api->xQueryPhrase(query, 0, sink, &append);
    if (rc != SQLITE_OK)
        sqlite3_result_error_code(context, rc);
    else
        sqlite3_result_null(context);
}

}

void MatchedKeys::registerWith(sqlite3 *db)
{
    fts5_api *api = fullTextApi(db);
    if (!api || api->iVersion < 2)
        throw Failure(QStringLiteral("The database engine has no full-text module"));
    if (api->xCreateFunction(api, name, nullptr, &collect, nullptr) != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}
