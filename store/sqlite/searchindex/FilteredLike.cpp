/*
 * Installs like() as a three-argument SQL function on a connection. On the first call for a
 * pattern, like() builds a Filter holding the pattern's bytes and the distinct two-byte endings of
 * its characters from U+0800 up. It then hands the Filter to the engine as auxiliary data, so
 * later rows with the same pattern reuse it. matches() rejects NULL, rejects blobs when the engine
 * is built to, and rejects any text lacking one of the endings before sqlite3_strlike has the
 * final word.
 */
#include "store/sqlite/searchindex/FilteredLike.h"

#include "common/Failure.h"
#include "store/sqlite/searchindex/LikeTextReader.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Filter {
    QByteArray pattern;
    // The last two bytes of each character that must be in a matching text.
    std::vector<std::array<char, 2>> endings;
};

std::unique_ptr<Filter> filterOf(const char *pattern, int bytes)
{
    auto filter = std::make_unique<Filter>();
    filter->pattern = QByteArray(pattern, bytes);
    LikeTextReader reader(pattern, bytes);
    while (const char32_t c = reader.next()) {
        // `%` and `_` are wildcards here, with no escape character, so they require no bytes of a
        // text.
        if (c < 0x800 || c == 0xFFFD || c == U'%' || c == U'_')
            continue;
        // The second and third bytes of U+4E2D, whose encoding is E4 B8 AD: (0x4E2D >> 6) & 0x3F =
        // 0x38 gives B8, and 0x4E2D & 0x3F = 0x2D gives AD.
        const std::array<char, 2> ending{char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        // Each ending is kept once, so a repeated character costs one byte search per text.
        if (std::find(filter->endings.begin(), filter->endings.end(), ending) == filter->endings.end())
            filter->endings.push_back(ending);
    }
    return filter;
}

bool matches(const Filter &filter, sqlite3_value *value, bool blobsMatchNothing)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL || (type == SQLITE_BLOB && blobsMatchNothing))
        return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        return false;
    const size_t bytes = size_t(sqlite3_value_bytes(value));
    for (const std::array<char, 2> &ending : filter.endings)
        if (!memmem(text, bytes, ending.data(), ending.size()))
            return false;
    // sqlite3_strlike returns 0 on a match, with no escape character.
    return sqlite3_strlike(filter.pattern.constData(), text, 0) == 0;
}

void like(sqlite3_context *context, int, sqlite3_value **values)
{
    // Slot 0 is tied to argument 0, the pattern, and the engine keeps it only while that argument
    // stays the same.
    auto *filter = static_cast<Filter *>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<Filter> made;
    if (!filter) {
        const int bytes = sqlite3_value_bytes(values[0]);
        // As LIKE refuses it.
        if (bytes > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
            sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
            return;
        }
        const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
        // A NULL pattern yields NULL, as LIKE does.
        if (!pattern) {
            sqlite3_result_null(context);
            return;
        }
        made = filterOf(pattern, bytes);
        filter = made.get();
    }
    // The user data is non-null only when the engine was built with LIKE_DOESNT_MATCH_BLOBS.
    const bool blobsMatchNothing = sqlite3_user_data(context) != nullptr;
    sqlite3_result_int(context,
                       matches(*filter, values[1], blobsMatchNothing) || matches(*filter, values[2], blobsMatchNothing));
    // Kept for the next note while the pattern stays bound.
    if (made)
        sqlite3_set_auxdata(context, 0, made.release(), [](void *kept) { delete static_cast<Filter *>(kept); });
}

}

void FilteredLike::registerWith(sqlite3 *db)
{
    // Static so that its address outlives every connection; only whether the pointer is null is
    // ever read.
    static char blobsMatchNothing = 0;
    void *blobs = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") ? &blobsMatchNothing : nullptr;
    // SQLITE_DIRECTONLY keeps triggers and views in the file's schema from calling the function.
    if (sqlite3_create_function_v2(db, name, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, blobs, &like,
                                   nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db)));
}
