#include "promo/IniFile.h"

#include "common/BoundedRead.h"
#include "common/Failure.h"
#include "promo/AnsiText.h"

#include <QBuffer>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <optional>

namespace {

struct Line {
    QByteArray text;    // without its line ending, in the file's own encoding
    QByteArray ending;  // "\r\n", "\n", "\r" or empty for a last line without one
};

const QByteArray Utf8Mark("\xEF\xBB\xBF");

// The lines of a profile file, read a block at a time so that a file of any
// size takes little memory. A line ends at CR LF, LF or a lone CR, as files
// from Windows, Unix and old Macs end them. A file that begins with the
// UTF-8 byte-order mark is UTF-8 text: the mark is no part of its first
// line, and its names and values are matched in the program's code page.
class ProfileLines {
public:
    // `maxLineBytes`: how much of each line is kept; the rest is skipped.
    ProfileLines(QIODevice &device, qsizetype maxLineBytes)
        : m_device(device), m_maxLineBytes(maxLineBytes)
    {
        fill();
        if (m_buffer.startsWith(Utf8Mark)) {
            m_utf8 = true;
            m_at = Utf8Mark.size();
        }
    }

    bool isUtf8() const { return m_utf8; }

    bool next(Line &line)
    {
        line.text.clear();
        line.ending.clear();
        if (!available())
            return false;
        for (;;) {
            qsizetype end = m_at;
            while (end < m_buffer.size() && m_buffer[end] != '\r' && m_buffer[end] != '\n')
                ++end;
            keep(line, end);
            if (end < m_buffer.size()) {
                m_at = end + 1;
                if (m_buffer[end] == '\n') {
                    line.ending = "\n";
                } else if (available() && m_buffer[m_at] == '\n') {
                    ++m_at;
                    line.ending = "\r\n";
                } else {
                    line.ending = "\r";
                }
                return true;
            }
            m_at = end;
            if (!available())
                return true;
        }
    }

    // A line's text as the profile functions compare it: in the program's
    // code page.
    QByteArray profileText(const QByteArray &text) const
    {
        return m_utf8 ? encodeAnsiText(QString::fromUtf8(text)) : text;
    }
    // Text in the program's code page as the file holds it.
    QByteArray fileText(const QByteArray &text) const
    {
        return m_utf8 ? decodeAnsiText(text).toUtf8() : text;
    }

private:
    static constexpr qint64 BlockBytes = 64 * 1024;

    void fill()
    {
        m_buffer = m_device.read(BlockBytes);
        m_at = 0;
    }
    // True when a byte is left to read, reading the next block if needed.
    bool available()
    {
        if (m_at >= m_buffer.size())
            fill();
        return m_at < m_buffer.size();
    }
    void keep(Line &line, qsizetype end)
    {
        const qsizetype room = qMax<qsizetype>(0, m_maxLineBytes - line.text.size());
        line.text.append(m_buffer.constData() + m_at, qMin(room, end - m_at));
    }

    QIODevice &m_device;
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_utf8 = false;
};

QByteArray trimmed(const QByteArray &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Names compare with ASCII letters folded, as the profile functions compare
// them; both bytes of a double-byte character are compared as they are, so
// that a trail byte in the letter range is not folded.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x81 && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (fold(x) != fold(y))
            return false;
    }
    return true;
}

// The name of a section header line, or nothing for any other line.
std::optional<QByteArray> sectionName(const QByteArray &text)
{
    const QByteArray line = trimmed(text);
    if (!line.startsWith('['))
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(']');
    return trimmed(close > 0 ? line.mid(1, close - 1) : line.mid(1));
}

struct Entry {
    QByteArray key;
    QByteArray value;
};

// The key and value of a "key=value" line; comments and lines without "="
// are no entries.
std::optional<Entry> entryOf(const QByteArray &text)
{
    const QByteArray line = trimmed(text);
    if (line.startsWith(';'))
        return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return Entry{trimmed(line.left(equals)), trimmed(line.mid(equals + 1))};
}

// Where a section and one of its keys lie among the lines, whose texts are
// given in the program's code page.
struct Location {
    qsizetype header = -1;      // the section's header line, -1 when absent
    qsizetype entry = -1;       // the key's line, -1 when absent
    qsizetype lastContent = -1; // the section's last non-blank line
};

Location locate(const QList<QByteArray> &texts, const QByteArray &section, const QByteArray &key)
{
    Location found;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto name = sectionName(texts[i]);
        if (found.header >= 0) {
            if (name)
                break;
            if (!trimmed(texts[i]).isEmpty())
                found.lastContent = i;
            const auto entry = entryOf(texts[i]);
            if (found.entry < 0 && entry && sameName(entry->key, key))
                found.entry = i;
        } else if (name && sameName(*name, section)) {
            found.header = i;
            found.lastContent = i;
        }
    }
    return found;
}

// A value enclosed in a matching pair of quotes is read without them.
QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

QByteArray IniFile::readValue(const QByteArray &section, const QByteArray &key) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readValueFrom(file, section, key);
}

QByteArray IniFile::readValueFrom(QIODevice &device, const QByteArray &section, const QByteArray &key)
{
    ProfileLines lines(device, MaxReadLineLength);
    Line line;
    bool inSection = false;
    while (lines.next(line)) {
        const QByteArray text = lines.profileText(line.text);
        if (const auto name = sectionName(text)) {
            // Only the first section of that name counts.
            if (inSection)
                return {};
            inSection = sameName(*name, section);
        } else if (const auto entry = inSection ? entryOf(text) : std::nullopt;
                   entry && sameName(entry->key, key)) {
            return unquoted(entry->value).left(MaxValueLength);
        }
    }
    return {};
}

void IniFile::writeValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const Failure failure(QStringLiteral("Unable to write to %1").arg(m_path));

    QByteArray content;
    QFile existing(m_path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly) || existing.size() > MaxWritableFileSize)
            throw failure;
        content = readAtMost(existing, MaxWritableFileSize);
        if (content.size() > MaxWritableFileSize)
            throw failure;
        existing.close();
    }

    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    ProfileLines reader(buffer, content.size());
    QList<Line> lines;
    QList<QByteArray> texts;
    for (Line line; reader.next(line);) {
        texts.append(reader.profileText(line.text));
        lines.append(line);
    }
    // New lines follow the file's own line endings and encoding; a new file
    // gets the Windows endings, the format's home.
    const QByteArray ending = !lines.isEmpty() && !lines.front().ending.isEmpty()
        ? lines.front().ending
        : QByteArray("\r\n");
    const auto newLine = [&](const QByteArray &text) { return Line{reader.fileText(text), ending}; };

    const Location found = locate(texts, section, key);
    if (found.entry >= 0) {
        lines[found.entry].text = reader.fileText(entryOf(texts[found.entry])->key + '=' + value);
    } else if (found.header >= 0) {
        Line &previous = lines[found.lastContent];
        if (previous.ending.isEmpty())
            previous.ending = ending;
        lines.insert(found.lastContent + 1, newLine(key + '=' + value));
    } else {
        if (!lines.isEmpty() && lines.back().ending.isEmpty())
            lines.back().ending = ending;
        lines.append(newLine('[' + section + ']'));
        lines.append(newLine(key + '=' + value));
    }

    QByteArray updated = reader.isUtf8() ? Utf8Mark : QByteArray();
    for (const Line &line : lines)
        updated += line.text + line.ending;

    // Replaced in one step, so that a reader never sees half a file; a file
    // that may be written in a directory that may not is written in place.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(updated) != updated.size()
        || !file.commit())
        throw failure;
}
