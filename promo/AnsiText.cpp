#include "promo/AnsiText.h"

#include "common/Failure.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Length of the UTF-8 sequence that starts with `lead`, so that a character
// the target cannot hold is skipped whole.
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Converts `input` from one encoding to another; an input sequence the
// conversion rejects is skipped by `skipLength` bytes and `replacement` is
// written in its place.
QByteArray convert(const char *to, const char *from, const QByteArray &input,
                   int (*skipLength)(unsigned char), const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Failure(QStringLiteral("The converter from %1 to %2 is not available")
                          .arg(QLatin1String(from), QLatin1String(to)));

    QByteArray output;
    output.resize(input.size() * 2 + 16);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    size_t written = 0;

    while (inLeft > 0) {
        char *out = output.data() + written;
        size_t outLeft = size_t(output.size()) - written;
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        written = size_t(output.size()) - outLeft;
        if (result != size_t(-1))
            break;
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
        } else {
            // EILSEQ: an invalid or unconvertible sequence; EINVAL: a sequence
            // cut off at the end of the input.
            const size_t skip = errno == EINVAL
                ? inLeft
                : std::min(inLeft, size_t(skipLength(static_cast<unsigned char>(*in))));
            in += skip;
            inLeft -= skip;
            if (size_t(output.size()) - written < size_t(replacement.size()))
                output.resize(output.size() * 2 + replacement.size());
            std::copy(replacement.begin(), replacement.end(), output.data() + written);
            written += size_t(replacement.size());
        }
    }
    iconv_close(cd);
    output.truncate(qsizetype(written));
    return output;
}

} // namespace

QByteArray encodeAnsiText(const QString &text)
{
    return convert("CP936", "UTF-8", text.toUtf8(), utf8SequenceLength, QByteArrayLiteral("?"));
}

QString decodeAnsiText(const QByteArray &bytes)
{
    return decodeCodePageText(bytes, "CP936");
}

QString decodeCodePageText(const QByteArray &bytes, const char *encoding)
{
    const auto oneByte = [](unsigned char) { return 1; };
    return QString::fromUtf8(
        convert("UTF-8", encoding, bytes, oneByte, QByteArrayLiteral("\xEF\xBF\xBD")));
}
