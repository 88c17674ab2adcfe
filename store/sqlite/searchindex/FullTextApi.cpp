/*
 * Binds a pointer to `api` to the fts5() SQL function, which fills it in; any failure to prepare
 * leaves it null.
 */
#include "store/sqlite/searchindex/FullTextApi.h"

#include <sqlite3.h>

fts5_api *fullTextApi(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}
