#pragma once

#include <string>

// Reads a text into characters exactly as the engine's LIKE reads its
// pattern and the text it compares. The search index must see the same
// characters as LIKE, or it would miss notes that LIKE finds:
// - a text ends at its first NUL byte, whatever its stored length;
// - a byte from 0xC0 up starts a character and takes every continuation
//   byte (0x80-0xBF) that follows it, however many;
// - a continuation byte with no lead byte is a character of its own value;
// - a sequence that encodes a value below 0x80, a surrogate, or U+FFFE or
//   U+FFFF reads as U+FFFD, and longer sequences as the value they build.
// Two different byte sequences may thus read as one character (an overlong
// form and the real one), and LIKE compares characters, not bytes.
class LikeTextReader {
public:
    LikeTextReader(const char *text, int bytes)
        : m_at(reinterpret_cast<const unsigned char *>(text)),
          m_begin(m_at),
          m_end(m_at + (text ? bytes : 0))
    {
    }

    // The next character, or 0 at the end of the text.
    char32_t next();
    // Byte offset of the next character.
    int offset() const { return int(m_at - m_begin); }

private:
    const unsigned char *m_at;
    const unsigned char *m_begin;
    const unsigned char *m_end;
};

// LIKE matches ASCII letters without regard to case, and nothing else.
constexpr char32_t foldLikeCase(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// Appends `c` as the index spells a character: UTF-8, extended to every
// 32-bit value (up to seven bytes), so that each character read is one
// lead byte from 0xC0 up or one ASCII byte, followed by continuation bytes
// only, as the full-text engine counts characters, and reads back with
// LikeTextReader as the same character.
void appendIndexCharacter(std::string &out, char32_t c);
