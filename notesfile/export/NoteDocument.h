#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

enum class ExportFormat { Markdown, PlainText };

// A note as the file it is exported to.
//
// Markdown: a front-matter block, then the content exactly as stored:
//
//     ---
//     title: "第一行\n第二行"
//     category: "工作"
//     date: 2024-05-01T15:30:12.345+08:00
//     ---
//     <content>
//
// The title and the category are JSON strings (also valid YAML), so that
// every character, line breaks and quotes included, reads back exactly; a
// field that holds no value is null. The date is ISO 8601 in local time with
// its offset from UTC, to the millisecond, as the program stores it.
//
// Plain text, for reading: "标题：", "类别：" and "日期：" lines (the title's
// line breaks shown as spaces), an empty line, then the content exactly as
// stored.
class NoteDocument {
public:
    std::optional<QByteArray> category; // nullopt: the field holds no value
    QVariant date;                      // days since 1899-12-30 (double), other text, or null
    std::optional<QByteArray> title;
    QByteArray content;

    QByteArray render(ExportFormat format) const;

    static QString suffix(ExportFormat format);
    // The stored date-time as ISO 8601 in local time with its UTC offset.
    static QString isoDate(double days);
    // `text` as a JSON string literal.
    static QByteArray quoted(const QString &text);
};
