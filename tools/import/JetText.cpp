#include "tools/import/JetText.h"

#include "common/Failure.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

char16_t unitAt(QByteArrayView bytes, qsizetype at)
{
    return char16_t(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// A stored empty text is a value, unlike a null: the writer binds a null
// QString as SQL NULL.
QString presentText(QString text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

}

QString decodeJetUnicodeText(QByteArrayView stored)
{
    QString text;
    const bool compressed = stored.size() >= 2 && quint8(stored[0]) == 0xFF && quint8(stored[1]) == 0xFE;
    if (!compressed) {
        text.reserve(stored.size() / 2);
        for (qsizetype at = 0; at + 1 < stored.size(); at += 2)
            text.append(QChar(unitAt(stored, at)));
        return presentText(text);
    }
    // A writer compresses a value only when none of its two-byte code units
    // has a zero low byte, so a zero where a unit would start is always the
    // switch between the two kinds of run.
    text.reserve(stored.size());
    bool oneByteRun = true;
    qsizetype at = 2;
    while (at < stored.size()) {
        if (stored[at] == 0) {
            oneByteRun = !oneByteRun;
            ++at;
        } else if (oneByteRun) {
            text.append(QChar(char16_t(quint8(stored[at]))));
            ++at;
        } else if (at + 1 < stored.size()) {
            text.append(QChar(unitAt(stored, at)));
            at += 2;
        } else {
            break; // half a code unit at the end: nothing to decode
        }
    }
    return presentText(text);
}

QString decodeJetCodePageText(QByteArrayView stored, int codePage)
{
    if (stored.isEmpty())
        return presentText({});
    const QByteArray from = "CP" + QByteArray::number(codePage);
    iconv_t conversion = iconv_open("UTF-16LE", from.constData());
    if (conversion == iconv_t(-1))
        throw Failure(QStringLiteral("不认识文件所用的代码页 %1").arg(codePage));
    std::vector<char> out(std::size_t(stored.size()) * 4 + 4);
    char *in = const_cast<char *>(stored.data());
    std::size_t inLeft = std::size_t(stored.size());
    char *outAt = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(conversion, &in, &inLeft, &outAt, &outLeft) != std::size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte that is no character of the code page: keep its place.
        ++in;
        --inLeft;
        if (outLeft >= 2) {
            *outAt++ = char(0xFD);
            *outAt++ = char(0xFF);
            outLeft -= 2;
        }
    }
    iconv_close(conversion);
    const std::size_t bytes = out.size() - outLeft;
    return presentText(QString(reinterpret_cast<const QChar *>(out.data()), qsizetype(bytes / 2)));
}
