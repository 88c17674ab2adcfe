#pragma once

struct sqlite3;

// The SQL function quorvane_like(pattern, title, content): whether title
// LIKE pattern or content LIKE pattern holds, exactly as the engine's LIKE
// tells (the same comparison, a blob matching nothing as this engine is
// built, no value matching nothing), for the search's own scans. The
// engine's LIKE walks a text one character at a time; most notes lack a
// character of the pattern, and a byte search tells so first, many times
// quicker. Any character from U+0800 up (U+FFFD aside) reads, as LIKE
// reads text, only from a sequence whose last two bytes are continuation
// bytes holding its low twelve bits, however the sequence starts: a text
// without those two bytes cannot match.
class FilteredLike {
public:
    static constexpr const char *name = "quorvane_like";

    // Makes the function known to `db`; throws Failure.
    static void registerWith(sqlite3 *db);
};
