#pragma once

struct fts5_api;
struct sqlite3;

// The full-text engine's programming interface on `db`, through which
// tokenizers and functions are made known to it; null when the engine has
// no full-text module.
fts5_api *fullTextApi(sqlite3 *db);
