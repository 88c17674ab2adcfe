/*
 * Implements an FTS5 tokenizer that keeps no state: create hands out one fixed instance pointer,
 * and tokenize picks a mode from FTS5's flags. A document yields an overlapping pair at every
 * character, plus windows over each run of ASCII characters when a non-ASCII character or the end
 * breaks the run. A query yields its whole folded text as a single token. registerWith installs
 * these three functions on one connection.
 */
#include "store/sqlite/searchindex/BigramTokenizer.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/FullTextApi.h"
#include "store/sqlite/searchindex/LikeTextReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TokenCallback = int (*)(void *, int, const char *, int, int, int);

// The tokenizer keeps no state: every instance is this one object.
Fts5Tokenizer *const theInstance = reinterpret_cast<Fts5Tokenizer *>(const_cast<char *>(BigramTokenizer::name));

int create(void *, const char **, int argumentCount, Fts5Tokenizer **out)
{
    // Any tokenizer argument is refused; the instance pointer is only handed back, never read.
    if (argumentCount != 0)
        return SQLITE_ERROR;
    *out = theInstance;
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer *)
{
}

int tokenizeQuery(void *context, const char *text, int bytes, TokenCallback emit)
{
    LikeTextReader reader(text, bytes);
    std::string token;
    // next() yields 0 at the end of the text, which ends the loop.
    while (const char32_t c = reader.next())
        appendIndexCharacter(token, foldLikeCase(c));
    // An empty query emits no token at all.
    if (token.empty())
        return SQLITE_OK;
    return emit(context, 0, token.data(), int(token.size()), 0, reader.offset());
}

// A run of ASCII characters, as folded, and where each of them starts in
// the text.
struct AsciiRun {
    std::string characters;
    std::vector<int> starts;
};

// Emits the run's windows: from each of its characters, the next
// BigramTokenizer::longestWindow characters of the run, or as many as the
// run has left, down to three. The pairs already tell shorter keywords.
int emitWindows(void *context, AsciiRun &run, int end, TokenCallback emit)
{
    const int length = int(run.characters.size());
    // Windows start only where three or more characters remain. In a 10-character run, from 0 the
    // window is 8 long, from 3 it is 7 (to the run's end), and from 7 the last window is 3 long; a
    // 2-character run emits none.
    for (int from = 0; from + 3 <= length; ++from) {
        const int to = std::min(from + BigramTokenizer::longestWindow, length);
        const int rc = emit(context, 0, run.characters.data() + from, to - from, run.starts[size_t(from)],
                            to < length ? run.starts[size_t(to)] : end);
        if (rc != SQLITE_OK)
            return rc;
    }
    // Cleared so the next run starts empty, even when no window was emitted.
    run.characters.clear();
    run.starts.clear();
    return SQLITE_OK;
}

int tokenizeDocument(void *context, const char *text, int bytes, TokenCallback emit)
{
    LikeTextReader reader(text, bytes);
    char32_t previous = foldLikeCase(reader.next());
    int previousStart = 0;
    std::string token;
    AsciiRun run;
    while (previous != 0) {
        if (previous < 0x80) {
            run.characters += char(previous);
            run.starts.push_back(previousStart);
        }
        const int start = reader.offset();
        const char32_t c = foldLikeCase(reader.next());
        token.clear();
        appendIndexCharacter(token, previous);
        if (c != 0)
            appendIndexCharacter(token, c);
        // With c at the end, the last character is emitted alone, ending where it ends: "ab" gives
        // "ab" then "b".
        int rc = emit(context, 0, token.data(), int(token.size()), previousStart, c != 0 ? reader.offset() : start);
        // The run is flushed after the pair that crosses its end; in "ab中" the pair "b中" comes
        // first, then the 2-character run is cleared without windows.
        if (rc == SQLITE_OK && (c == 0 || c >= 0x80) && !run.characters.empty())
            rc = emitWindows(context, run, start, emit);
        if (rc != SQLITE_OK)
            return rc;
        previous = c;
        previousStart = start;
    }
    return SQLITE_OK;
}

int tokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int bytes, TokenCallback emit)
{
    if (flags & FTS5_TOKENIZE_QUERY)
        return tokenizeQuery(context, text, bytes, emit);
    return tokenizeDocument(context, text, bytes, emit);
}

}

void BigramTokenizer::registerWith(sqlite3 *db)
{
    fts5_api *api = fullTextApi(db);
    // A connection without the full-text API, or with one older than version 2, throws.
    if (!api || api->iVersion < 2)
        throw Failure(QStringLiteral("The database engine has no full-text module"));
    // One static table serves every connection it is registered on.
    static fts5_tokenizer methods{&create, &destroy, &tokenize};
    if (api->xCreateTokenizer(api, name, nullptr, &methods, nullptr) != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}
