#include "tools/import/LegacyJetFile.h"

#include "common/Failure.h"
#include "store/LegacyNotesFile.h"
#include "tools/import/JetText.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

// mdbtools.h wraps its own includes in extern "C"; glib's C++ parts must
// be seen outside of it first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <bit>
#include <cstring>

namespace {

// The low bits of a row's offset; the high bits are flags.
constexpr int rowOffsetMask = 0x1fff;
// A long text's field holds its length and flags, where its data lies,
// and then the data itself when it is stored in the row.
constexpr int longTextHeader = 12;
constexpr quint32 longTextInRow = 0x80000000u;
constexpr quint32 longTextOnOnePage = 0x40000000u;
constexpr quint32 longTextLengthMask = 0x3fffffffu;
// The Windows edition ran on Simplified-Chinese Windows; a Jet 3 file
// that records no code page was written in that one.
constexpr int windowsEditionCodePage = 936;

QString quotedName(const QString &path)
{
    return QStringLiteral("“%1”").arg(path);
}

}

struct LegacyJetHandles {
    MdbHandle *mdb = nullptr;
    ~LegacyJetHandles()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

struct LegacyJetTableHandles {
    MdbTableDef *table = nullptr;
    std::vector<MdbField> fields;   // one per column of the table, for the current row
    std::vector<int> wanted;        // the columns asked for, in the order asked
    QByteArray longText;            // the current long text's bytes, reused row after row
    ~LegacyJetTableHandles()
    {
        if (table)
            mdb_free_tabledef(table);
    }
};

LegacyJetFile::LegacyJetFile(const QString &path)
    : m_path(path), m_handles(std::make_unique<LegacyJetHandles>())
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure(QStringLiteral("找不到%1。").arg(quotedName(path)));
    if (!info.isFile() || !QFile(path).open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("无法读取%1。").arg(quotedName(path)));
    if (!isJetDatabaseFile(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.read(16) == QByteArrayLiteral("SQLite format 3\0"))
            throw Failure(QStringLiteral("%1已经是本程序的笔记文件（SQLite 数据库），不需要导入。").arg(quotedName(path)));
        throw Failure(QStringLiteral("%1不是 Access (Jet) 数据库文件，无法从中导入笔记。").arg(quotedName(path)));
    }

    m_handles->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handles->mdb)
        failDamaged(QStringLiteral("无法识别它的格式"));
    m_size = info.size();
    const qint64 pageSize = m_handles->mdb->fmt->pg_size;
    // A file cut short while it was copied ends inside a page.
    if (info.size() % pageSize != 0)
        failDamaged(QStringLiteral("文件长度不是整页数"));
    if (!mdb_read_catalog(m_handles->mdb, MDB_TABLE))
        failDamaged(QStringLiteral("读不出其中的表目录"));
}

LegacyJetFile::~LegacyJetFile() = default;

void LegacyJetFile::failDamaged(const QString &detail) const
{
    throw Failure(QStringLiteral("%1已损坏或不完整（%2），无法从中导入笔记。").arg(quotedName(m_path), detail));
}

LegacyJetTable::LegacyJetTable(LegacyJetFile &file, const QString &table, const QList<LegacyJetField> &fields)
    : m_file(file), m_name(table), m_handles(std::make_unique<LegacyJetTableHandles>())
{
    MdbHandle *mdb = file.m_handles->mdb;
    // Not mdb_read_table_by_name: it reads the catalog again and so frees
    // the entries that the tables already open still point to.
    MdbCatalogEntry *entry = mdb_get_catalogentry_by_name(mdb, table.toUtf8().constData());
    if (!entry || entry->object_type != MDB_TABLE)
        throw Failure(QStringLiteral("%1中没有表“%2”，它不是 Windows 版的笔记文件。")
                          .arg(quotedName(file.path()), table));
    m_handles->table = mdb_read_table(entry);
    if (!m_handles->table || !mdb_read_columns(m_handles->table))
        file.failDamaged(QStringLiteral("读不出表“%1”的定义").arg(table));
    // The map of the table's data pages: libmdb takes an empty one without
    // complaint and dereferences it when the rows are read.
    if (!m_handles->table->usage_map || m_handles->table->map_sz < 1)
        file.failDamaged(QStringLiteral("读不出表“%1”的数据页图").arg(table));

    MdbTableDef *def = m_handles->table;
    for (const LegacyJetField &field : fields) {
        int found = -1;
        for (unsigned i = 0; i < def->num_cols; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, i));
            if (QString::fromUtf8(column->name) == field.name)
                found = int(i);
        }
        if (found < 0)
            throw Failure(QStringLiteral("%1的表“%2”中没有字段“%3”，它不是 Windows 版的笔记文件。")
                              .arg(quotedName(file.path()), table, field.name));
        const int type = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, found))->col_type;
        const bool fits = field.kind == LegacyJetField::Kind::DateTime ? type == MDB_DATETIME
                                                                       : type == MDB_TEXT || type == MDB_MEMO;
        if (!fits)
            throw Failure(QStringLiteral("%1的表“%2”中，字段“%3”不是%4，它不是 Windows 版的笔记文件。")
                              .arg(quotedName(file.path()), table, field.name,
                                   field.kind == LegacyJetField::Kind::DateTime ? QStringLiteral("日期/时间")
                                                                                : QStringLiteral("文本")));
        m_handles->wanted.push_back(found);
    }
    m_handles->fields.resize(def->num_cols);
    mdb_rewind_table(def);
}

LegacyJetTable::~LegacyJetTable() = default;

qint64 LegacyJetTable::storedRowCount() const
{
    return m_handles->table->num_rows;
}

bool LegacyJetTable::next(QVariantList &values)
{
    if (m_finished)
        return false;
    MdbTableDef *def = m_handles->table;
    MdbHandle *mdb = def->entry->mdb;
    if (!mdb_fetch_row(def)) {
        m_finished = true;
        // libmdb ends a table quietly at a page it cannot read.
        if (m_rowsRead != storedRowCount())
            m_file.failDamaged(QStringLiteral("表“%1”记有 %2 行，只读出 %3 行")
                                   .arg(m_name).arg(storedRowCount()).arg(m_rowsRead));
        return false;
    }
    // The row just fetched is still on the current page: take its fields
    // apart again to learn which hold no value and where each one lies.
    int start = 0;
    size_t size = 0;
    if (mdb_find_row(mdb, int(def->cur_row) - 1, &start, &size) != 0
        || mdb_crack_row(def, start & rowOffsetMask, size, m_handles->fields.data()) < 0)
        m_file.failDamaged(QStringLiteral("表“%1”的第 %2 行读不出来").arg(m_name).arg(m_rowsRead + 1));

    values.clear();
    for (int column : m_handles->wanted)
        values.append(readField(column));
    ++m_rowsRead;
    return true;
}

QVariant LegacyJetTable::readField(int column)
{
    MdbTableDef *def = m_handles->table;
    MdbHandle *mdb = def->entry->mdb;
    const MdbField *field = nullptr;
    for (const MdbField &candidate : m_handles->fields)
        if (candidate.colnum == column)
            field = &candidate;
    auto *definition = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, column));
    if (!field)
        m_file.failDamaged(QStringLiteral("表“%1”的一行缺少字段“%2”")
                               .arg(m_name, QString::fromUtf8(definition->name)));
    const int pageSize = int(mdb->fmt->pg_size);
    if (!field->is_null && (field->start < 0 || field->siz < 0 || field->start + field->siz > pageSize))
        m_file.failDamaged(QStringLiteral("表“%1”的第 %2 行超出了数据页").arg(m_name).arg(m_rowsRead + 1));
    const char *at = reinterpret_cast<const char *>(mdb->pg_buf) + field->start;

    switch (definition->col_type) {
    case MDB_DATETIME: {
        if (field->is_null)
            return QVariant(QMetaType::fromType<double>());
        if (field->siz != 8)
            m_file.failDamaged(QStringLiteral("表“%1”的第 %2 行日期长度不对").arg(m_name).arg(m_rowsRead + 1));
        return std::bit_cast<double>(qFromLittleEndian<quint64>(at));
    }
    case MDB_TEXT: {
        if (field->is_null)
            return QVariant(QMetaType::fromType<QString>());
        return decodeText(QByteArrayView(at, field->siz));
    }
    default: // MDB_MEMO
        return readLongText(column, field->is_null ? -1 : field->start, field->siz);
    }
}

QVariant LegacyJetTable::readLongText(int column, int start, int size)
{
    MdbHandle *mdb = m_handles->table->entry->mdb;
    QByteArray &bytes = m_handles->longText;
    bytes.clear();
    const auto damaged = [&](const QString &what) {
        auto *definition = static_cast<MdbColumn *>(g_ptr_array_index(m_handles->table->columns, column));
        m_file.failDamaged(QStringLiteral("表“%1”第 %2 行的字段“%3”%4")
                               .arg(m_name).arg(m_rowsRead + 1).arg(QString::fromUtf8(definition->name), what));
    };
    if (start >= 0 && size > 0) {
        if (size < longTextHeader)
            damaged(QStringLiteral("太短"));
        // Copied: reading the text's own pages goes through libmdb's page
        // buffers.
        char header[longTextHeader];
        std::memcpy(header, mdb->pg_buf + start, longTextHeader);
        const quint32 flagsAndLength = qFromLittleEndian<quint32>(header);
        const qsizetype length = qsizetype(flagsAndLength & longTextLengthMask);
        const int firstPart = qFromLittleEndian<qint32>(header + 4);
        // The length is checked before room is made for it: it comes from
        // the file, which may claim up to a gigabyte.
        if (flagsAndLength & longTextInRow) {
            if (length > size - longTextHeader)
                damaged(QStringLiteral("比它所在的行还长"));
            bytes.append(reinterpret_cast<const char *>(mdb->pg_buf) + start + longTextHeader, length);
        } else {
            const bool onePage = flagsAndLength & longTextOnOnePage;
            if (!onePage && (flagsAndLength & ~longTextLengthMask))
                damaged(QStringLiteral("的存放方式不明"));
            if (length > m_file.size())
                damaged(QStringLiteral("比整个文件还长"));
            bytes.reserve(length);
            // Stored elsewhere: one row of another page, or a chain of
            // rows each beginning with where the next one lies.
            int part = firstPart;
            while (bytes.size() < length) {
                void *page = nullptr;
                int offset = 0;
                size_t partSize = 0;
                if (part == 0 || mdb_find_pg_row(mdb, part, &page, &offset, &partSize) != 0)
                    damaged(QStringLiteral("的内容读不出来"));
                const char *data = static_cast<const char *>(page) + offset;
                qsizetype dataSize = qsizetype(partSize);
                if (!onePage) {
                    if (dataSize <= 4)
                        damaged(QStringLiteral("的内容读不出来"));
                    part = qFromLittleEndian<qint32>(data);
                    data += 4;
                    dataSize -= 4;
                } else if (dataSize < length) {
                    damaged(QStringLiteral("的内容不完整"));
                }
                bytes.append(data, qMin(dataSize, length - bytes.size()));
            }
        }
    }
    return decodeText(bytes);
}

QString LegacyJetTable::decodeText(QByteArrayView stored) const
{
    const MdbFile *file = m_handles->table->entry->mdb->f;
    if (file->jet_version != MDB_VER_JET3)
        return decodeJetUnicodeText(stored);
    return decodeJetCodePageText(stored, file->code_page ? file->code_page : windowsEditionCodePage);
}

LegacyNoteTables::LegacyNoteTables(LegacyJetFile &file)
    : categories(file, QStringLiteral("类别"), {{QStringLiteral("类别"), LegacyJetField::Kind::Text}}),
      notes(file, QStringLiteral("笔记"),
            {{QStringLiteral("类别"), LegacyJetField::Kind::Text},
             {QStringLiteral("日期"), LegacyJetField::Kind::DateTime},
             {QStringLiteral("标题"), LegacyJetField::Kind::Text},
             {QStringLiteral("内容"), LegacyJetField::Kind::Text}})
{
}
