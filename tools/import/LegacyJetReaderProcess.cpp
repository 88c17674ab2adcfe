#include "tools/import/LegacyJetReaderProcess.h"

#include "common/Failure.h"
#include "tools/import/LegacyRowStream.h"

#include <QFileInfo>
#include <QtEndian>

#include <csignal>
#include <cstring>

namespace {

const QString ReaderHelper = QStringLiteral("quorvane-jet-reader");

// libmdb reads a page at a time and keeps little; the largest note is held
// a few times over while it is decoded. Reading, with the import writing
// the rows meanwhile, takes well under a second per mebibyte.
ProcessLimits readerLimits(qint64 fileSize)
{
    const qint64 mebibytes = fileSize / (1024 * 1024);
    return ProcessLimits{.memoryBytes = 2048LL * 1024 * 1024,
                         .cpuTime = std::chrono::seconds(60 + mebibytes),
                         .clockTime = std::chrono::seconds(10 + 2 * mebibytes)};
}

// What the reader may send of a file of `fileSize` bytes. A stored
// character takes at least a byte and is sent as two; a row of no values
// takes a few bytes in the file and under fifty as a message.
qint64 outputCap(qint64 fileSize)
{
    return 8 * fileSize + 1024 * 1024;
}

// The fields of a row of "类别", then of "笔记".
constexpr quint32 FieldsOfTable[2] = {1, 4};

QString damaged(const QString &path, const QString &detail)
{
    return QStringLiteral("“%1”已损坏或不完整（%2），无法从中导入笔记。").arg(path, detail);
}

// Reads QDataStream's encoding from the front of a buffer. A read past
// its end fails and records how long the buffer must be.
class Cursor {
public:
    explicit Cursor(const QByteArray &bytes) : m_bytes(bytes) {}

    qsizetype at() const { return m_at; }
    qsizetype needed() const { return m_needed; }

    bool take(qsizetype count, const char *&data)
    {
        if (m_bytes.size() - m_at < count) {
            m_needed = m_at + count;
            return false;
        }
        data = m_bytes.constData() + m_at;
        m_at += count;
        return true;
    }
    template <typename T>
    bool read(T &value)
    {
        const char *data = nullptr;
        if (!take(sizeof(T), data))
            return false;
        value = qFromBigEndian<T>(data);
        return true;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    qsizetype m_needed = 0;
};

enum class Read { Done, Short, Bad, TooLong };

// A QString as QDataStream writes it: a byte length (all ones for a null
// string) and UTF-16; `maxBytes` is the longest the file could hold.
Read readString(Cursor &in, qint64 maxBytes, QString &text)
{
    quint32 bytes = 0;
    if (!in.read(bytes))
        return Read::Short;
    if (bytes == 0xFFFFFFFFu) {
        text = QString();
        return Read::Done;
    }
    if (bytes > maxBytes)
        return Read::TooLong;
    if (bytes % 2 != 0)
        return Read::Bad;
    const char *data = nullptr;
    if (!in.take(qsizetype(bytes), data))
        return Read::Short;
    text.resize(bytes / 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromBigEndian<quint16>(data + 2 * i));
    return Read::Done;
}

// A QVariant holding a text or a date's count of days, as QDataStream
// writes it; no other kind of value comes from the reader.
Read readValue(Cursor &in, qint64 maxBytes, QVariant &value)
{
    quint32 type = 0;
    quint8 null = 0;
    if (!in.read(type) || !in.read(null))
        return Read::Short;
    if (null > 1)
        return Read::Bad;
    if (type == QMetaType::QString) {
        QString text;
        const Read read = readString(in, maxBytes, text);
        if (read == Read::Done)
            value = null ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
        return read;
    }
    if (type == QMetaType::Double) {
        quint64 bits = 0;
        if (!in.read(bits))
            return Read::Short;
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = null ? QVariant(QMetaType::fromType<double>()) : QVariant(number);
        return Read::Done;
    }
    return Read::Bad;
}

} // namespace

LegacyJetReaderProcess::LegacyJetReaderProcess(const QString &path)
    : m_path(path), m_fileSize(QFileInfo(path).size()), m_reader(ReaderHelper, {path}, readerLimits(m_fileSize))
{
    if (!m_reader.start())
        throw Failure(QStringLiteral("找不到读取 Windows 版笔记文件的辅助程序 %1，安装不完整。").arg(ReaderHelper));
    m_reader.process().closeWriteChannel();
    const Message opened = nextMessage();
    if (opened.kind != quint8(LegacyRowMessage::Opened))
        fail(QStringLiteral("读取时出错，读取程序异常终止"));
    m_storedCategoryRows = opened.storedCategoryRows;
    m_storedNoteRows = opened.storedNoteRows;
}

bool LegacyJetReaderProcess::next(QVariantList &row)
{
    Message message = nextMessage();
    if (message.kind == quint8(LegacyRowMessage::Row)) {
        row = std::move(message.row);
        return true;
    }
    if (message.kind == quint8(LegacyRowMessage::TableEnd)) {
        ++m_tablesEnded;
        return false;
    }
    fail(QStringLiteral("读取时出错，读取程序异常终止"));
}

LegacyJetReaderProcess::Parse LegacyJetReaderProcess::parse(Message &message, qsizetype &used)
{
    Cursor in(m_buffer);
    const auto result = [&](Read read) {
        if (read == Read::Short)
            m_needed = in.needed();
        used = in.at();
        switch (read) {
        case Read::Done:
            return Parse::Complete;
        case Read::Short:
            return Parse::Incomplete;
        case Read::TooLong:
            return Parse::TooLong;
        case Read::Bad:
            break;
        }
        return Parse::Invalid;
    };
    if (!in.read(message.kind))
        return result(Read::Short);
    const qint64 maxBytes = 2 * m_fileSize;
    switch (LegacyRowMessage(message.kind)) {
    case LegacyRowMessage::Opened:
        if (!in.read(message.storedCategoryRows) || !in.read(message.storedNoteRows))
            return result(Read::Short);
        // A row takes more than a byte of the file.
        return result(message.storedCategoryRows < 0 || message.storedNoteRows < 0
                              || message.storedCategoryRows > m_fileSize || message.storedNoteRows > m_fileSize
                          ? Read::Bad
                          : Read::Done);
    case LegacyRowMessage::Row: {
        quint32 fields = 0;
        if (m_tablesEnded >= 2)
            return result(Read::Bad);
        if (!in.read(fields))
            return result(Read::Short);
        if (fields != FieldsOfTable[m_tablesEnded])
            return result(Read::Bad);
        for (quint32 i = 0; i < fields; ++i) {
            QVariant value;
            if (const Read read = readValue(in, maxBytes, value); read != Read::Done)
                return result(read);
            message.row << value;
        }
        return result(Read::Done);
    }
    case LegacyRowMessage::TableEnd:
        return result(m_tablesEnded < 2 ? Read::Done : Read::Bad);
    case LegacyRowMessage::Failed:
        // The reader's own message about the file: a sentence or two.
        return result(readString(in, 64 * 1024, message.failure));
    }
    return result(Read::Bad);
}

LegacyJetReaderProcess::Message LegacyJetReaderProcess::nextMessage()
{
    QProcess &reader = m_reader.process();
    const QDeadlineTimer deadline = m_reader.deadline();
    const QString tooLong = QStringLiteral("读出的内容比整个文件还多");
    for (;;) {
        if (m_buffer.size() >= m_needed) {
            Message message;
            qsizetype used = 0;
            switch (parse(message, used)) {
            case Parse::Complete:
                m_buffer.remove(0, used);
                m_needed = 0;
                if (message.kind == quint8(LegacyRowMessage::Failed))
                    throw Failure(message.failure);
                return message;
            case Parse::TooLong:
                fail(tooLong);
            case Parse::Invalid:
                fail(QStringLiteral("读取时出错，读取程序异常终止"));
            case Parse::Incomplete:
                break;
            }
        }
        // The message is not all there yet: wait for the rest.
        if (deadline.hasExpired())
            fail(QStringLiteral("读取用时过长"));
        if (reader.bytesAvailable() == 0) {
            if (reader.state() == QProcess::NotRunning)
                failEnded();
            if (!reader.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 1000LL)))
                && reader.bytesAvailable() == 0)
                continue;
        }
        const QByteArray more = reader.readAll();
        m_received += more.size();
        if (m_received > outputCap(m_fileSize))
            fail(tooLong);
        m_buffer += more;
    }
}

void LegacyJetReaderProcess::fail(const QString &detail)
{
    m_reader.process().kill();
    m_reader.finish(std::chrono::milliseconds(-1));
    throw Failure(damaged(m_path, detail));
}

void LegacyJetReaderProcess::failEnded()
{
    const ContainedProcess::End end = m_reader.finish(std::chrono::milliseconds(-1));
    const bool outOfTime = end == ContainedProcess::End::TimedOut
        || (end == ContainedProcess::End::Crashed
            && (m_reader.signal() == SIGXCPU || m_reader.signal() == SIGKILL));
    throw Failure(damaged(m_path, outOfTime ? QStringLiteral("读取用时过长")
                                            : QStringLiteral("读取时出错，读取程序异常终止")));
}
