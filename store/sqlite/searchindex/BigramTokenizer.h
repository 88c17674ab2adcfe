#pragma once

struct sqlite3;

// The full-text tokenizer of the search index, registered under the name
// BigramTokenizer::name on one connection. A note's text becomes a token
// at every character: that character and the next one (an overlapping
// pair), or the character alone at the end of the text. Characters are
// read as LIKE reads them (LikeTextReader), with ASCII letters folded to
// lower case and nothing else changed, and spelled with
// appendIndexCharacter. So a note holds a pair exactly when LIKE sees those
// two characters side by side in it, and any token starting with a
// character (a one-character prefix query) exactly when LIKE sees that
// character in it.
//
// Within every run of ASCII characters, each character also starts a
// window: the run's next `longestWindow` characters, or what is left of
// it, as long as that is at least three. A keyword of three to
// `longestWindow` ASCII characters lies inside one such run wherever LIKE
// finds it, so a note holds a window that begins with the keyword (a
// prefix query of the keyword) exactly when LIKE finds it there, and the
// index decides such a keyword without reading a note. A window is never
// as short as a pair, and begins with a pair the note holds, so no pair or
// one-character query finds a note it did not find before.
//
// A query string is one token: its characters read and folded the same
// way, respelled, whatever its length. The search builds its queries from
// such tokens.
class BigramTokenizer {
public:
    static constexpr const char *name = "quorvane_bigram";
    static constexpr int longestWindow = 8;

    // Makes the tokenizer known to the full-text engine of `db`; throws
    // Failure when the engine has no full-text module.
    static void registerWith(sqlite3 *db);
};
