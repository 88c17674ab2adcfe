// quorvane-export run as the user runs it: every note once, under a name
// every file system takes, and read back exactly as stored.
#include "tests/backup/BackupFiles.h"

#include "notesfile/export/ExportNames.h"
#include "store/DateTimeValue.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>

#include <sys/stat.h>

namespace {

// The time zone of the notes for as long as it lives, in this process and
// in the tools it runs: one with summer time, so that offsets differ.
class TimeZone {
public:
    // Records the old TZ value and, separately, whether TZ was set at all, since qgetenv returns
    // an empty value both when TZ is unset and when it is empty.
    explicit TimeZone(const char *zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // Set in the environment, so tools started while this object lives inherit the zone too.
        qputenv("TZ", zone);
        // tzset makes this process's C library reread TZ; without it, local-time conversions here
        // could keep the old zone.
        tzset();
    }
    ~TimeZone()
    {
        // Puts back the earlier value, or removes TZ if there was none, then calls tzset again so
        // later tests convert in the earlier zone.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

// Converts a local wall-clock time in the current TZ to the number DateTimeValue stores, so the
// same arguments give a different value in another zone.
double localDays(int y, int m, int d, int h, int min, int s, int ms)
{
    return DateTimeValue::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime));
}

// A note as stored, or as read back from its file.
struct Note {
    QVariant category; // null: no value
    QVariant date;     // double, or null
    QVariant title;
    QByteArray content;
    // Compares the QVariants themselves, so a null value and an empty string differ.
    friend bool operator==(const Note &, const Note &) = default;
    // Gives both lists one order so they can be sorted and compared as wholes.
    friend bool operator<(const Note &a, const Note &b)
    {
        const auto key = [](const Note &n) {
            // toString yields an empty string for both null and empty values, so each is followed
            // by its isNull flag to keep them apart in the order.
            return std::tuple{n.title.toString(), n.title.isNull(), n.category.toString(), n.category.isNull(),
                              n.date.toDouble(), n.content};
        };
        return key(a) < key(b);
    }
    // Prints only the content's length, since the content may hold control and null characters.
    friend void PrintTo(const Note &n, std::ostream *out)
    {
        *out << "{" << n.title.toString().toStdString() << " | " << n.category.toString().toStdString() << " | "
             << n.date.toString().toStdString() << " | " << n.content.size() << " bytes}";
    }
};

struct ExportedFile {
    QString folder; // relative to the export
    QString name;
    Note note;
};

// QJsonDocument only accepts an array or object, so the front-matter value is wrapped in brackets
// and read as that array's first element. JSON null becomes a null QVariant and any other value
// goes through toString; unreadable text throws, which fails the test.
QVariant jsonScalar(const QByteArray &literal)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + literal + "]", &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("not JSON: " + literal.toStdString());
    const QJsonValue value = document.array().at(0);
    return value.isNull() ? QVariant() : QVariant(value.toString());
}

// Reads a Markdown file back with a parser of its own: the front matter's
// strings through Qt's JSON reader, the date through Qt's ISO 8601 reader.
Note readMarkdown(const QByteArray &bytes)
{
    // The file must start with the opening fence "---\n".
    if (!bytes.startsWith("---\n"))
        throw std::runtime_error("no front matter");
    // Searching from byte 3 lets the newline that ends the opening fence also start the closing
    // one. In "---\ntitle: \"a\"\n---\nbody" the match is at 14, the header is bytes 4 to 13 and
    // the body starts at 14 + 5 = 19. The first fence ends the header, so fences inside a body, as
    // in the ".hidden" note, stay in the body.
    const qsizetype end = bytes.indexOf("\n---\n", 3);
    Note note;
    for (const QByteArray &line : bytes.mid(4, end - 4).split('\n')) {
        // Splits at the first ": ", so a value may itself contain ": ".
        const qsizetype colon = line.indexOf(": ");
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        if (key == "title")
            note.title = jsonScalar(value);
        else if (key == "category")
            note.category = jsonScalar(value);
        else if (key == "date" && value != "null")
            note.date = DateTimeValue::fromDateTime(
                QDateTime::fromString(QString::fromUtf8(value), Qt::ISODateWithMs).toLocalTime());
        else if (key != "date")
            throw std::runtime_error("unknown key " + key.toStdString());
    }
    // Everything after the closing fence is the content, byte for byte.
    note.content = bytes.mid(end + 5);
    return note;
}

QList<ExportedFile> filesOf(const QString &root)
{
    QList<ExportedFile> files;
    // Hidden and system files are included, so a name starting with a dot is still found and then
    // fails expectSafeName.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The folder is kept relative to the export root for the place checks below; the note is
        // filled in later.
        files << ExportedFile{QDir(root).relativeFilePath(info.absolutePath()), info.fileName(), {}};
    }
    return files;
}

QList<Note> storedNotes(const QString &path)
{
    QList<Note> notes;
    // Reads straight from the notes table and gives each row the shapes readMarkdown produces:
    // null stays null, the date becomes a double and the content UTF-8 bytes.
    for (const QVariantList &row : rowsOf(path, QStringLiteral(R"(SELECT "类别", "日期", "标题", "内容" FROM "笔记")")))
        notes << Note{row[0].isNull() ? QVariant() : QVariant(row[0].toString()),
                      row[1].isNull() ? QVariant() : QVariant(row[1].toDouble()),
                      row[2].isNull() ? QVariant() : QVariant(row[2].toString()), row[3].toString().toUtf8()};
    // Sorted with the same order that the read-back list uses.
    std::sort(notes.begin(), notes.end());
    return notes;
}

void expectSafeName(const QString &name)
{
    // Every failure below then names the offending name.
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(name.isEmpty());
    // 255 bytes of UTF-8 is the length cap checked for every name.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    EXPECT_FALSE(name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')));
    for (const QChar c : name) {
        // Control characters, meaning code points below 0x20 and 0x7F, are refused.
        EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x7F) << int(c.unicode());
        // None of the characters Windows refuses in names may appear either.
        EXPECT_FALSE(QStringLiteral("/\\:*?\"<>|").contains(c)) << QString(c).toStdString();
    }
}

// 长 takes 3 bytes in UTF-8, so 100 of them make 300 bytes, past the 255 allowed.
const QString longTitle = QStringLiteral("长").repeated(100);       // 300 bytes
const QString longEmoji = QStringLiteral("📒").repeated(75);        // 300 bytes, 4 to a character

// A file holding every kind of title, category and date that is hard to
// write as a file name or read back.
void fillAwkwardNotes(const NoteFile &file)
{
    // "个人" is added twice, one category holds a slash, one starts with a dot, and "Note" differs
    // from a note title only by case.
    for (const char *category : {"工作/项目", "个人", "个人", "未归类", ".隐藏", "Note"})
        file.addCategory(QString::fromUtf8(category));
    const double summer = localDays(2024, 7, 1, 9, 15, 30, 123);
    const double winter = localDays(2024, 1, 2, 23, 59, 59, 999);
    const double twiceAtNight = localDays(2024, 10, 27, 2, 30, 0, 0); // the hour that comes twice
    // Each tuple is category, title, date, content, with null QVariants standing for no value.
    const QList<std::tuple<QVariant, QVariant, QVariant, QString>> notes{
        {QStringLiteral("工作/项目"), QStringLiteral("a/b/c"), summer, QStringLiteral("斜杠")},
        {QStringLiteral("工作/项目"), QStringLiteral(".."), winter, QStringLiteral("两个点")},
        {QStringLiteral("工作/项目"), QStringLiteral(".hidden"), summer, QStringLiteral("---\n不是 front matter\n---\n")},
        {QStringLiteral("个人"), QStringLiteral("结尾的点..."), summer, QStringLiteral("\r\nWindows 换行\r\n")},
        {QStringLiteral("个人"), QStringLiteral("  前后有空格  "), twiceAtNight, QStringLiteral("  前后有空格  ")},
        {QStringLiteral("个人"), QStringLiteral("a\\b:c*d?e\"f<g>h|i"), summer, QStringLiteral("Windows 不许的字符")},
        {QStringLiteral("个人"), longTitle, summer, QStringLiteral("300 字节的标题")},
        {QStringLiteral("个人"), longEmoji, summer, longEmoji},
        {QStringLiteral("个人"), QStringLiteral("📒 笔记 👍🏽 e\u0301"), winter, QStringLiteral("表情 🎉")},
        {QStringLiteral("个人"), QStringLiteral("同名"), summer, QStringLiteral("第一条")},
        {QStringLiteral("个人"), QStringLiteral("同名"), winter, QStringLiteral("第二条")},
        {QStringLiteral("个人"), QStringLiteral(""), summer, QStringLiteral("空标题")},
        {QStringLiteral("个人"), QVariant(), summer, QStringLiteral("标题没有值")},
        {QStringLiteral("个人"), QStringLiteral("第一行\n第二行\r\n第三行\r"), summer, QStringLiteral("多行标题")},
        {QStringLiteral("个人"), QStringLiteral("CON"), summer, QStringLiteral("设备名")},
        {QStringLiteral("Note"), QStringLiteral("Note"), summer, QStringLiteral("大写")},
        {QStringLiteral("Note"), QStringLiteral("note"), summer, QStringLiteral("小写")},
        {QStringLiteral("个人"), QStringLiteral("制表\t符\x01\x7f与\u2028分隔"), summer, QString()},
        {QStringLiteral(".隐藏"), QStringLiteral("/"), 0.0, QStringLiteral("只有斜杠；1899-12-30")},
        {QStringLiteral("个人"), QStringLiteral("无日期"), QVariant(), QStringLiteral("日期没有值")},
        {QStringLiteral("个人"), QStringLiteral("零\u0000字节"), summer, QStringLiteral("内容\u0000也有")},
        {QStringLiteral("不存在的类别"), QStringLiteral("孤儿"), summer, QStringLiteral("类别不存在")},
        {QStringLiteral(""), QStringLiteral("空类别"), summer, QStringLiteral("类别是空的")},
        {QVariant(), QStringLiteral("类别没有值"), summer, QStringLiteral("类别没有值")},
        {QStringLiteral("未归类"), QStringLiteral("真的类别"), summer, QStringLiteral("名叫“未归类”的类别")},
    };
    // addNote takes the content before the date, the reverse of the tuple's order.
    for (const auto &[category, title, date, content] : notes)
        file.addNote(category, title, content, date);
}

TEST(ExportTool, WritesEveryNoteOnceAndReadsBackExactlyAsStored)
{
    // Lives for the whole test, so the tool writes dates and this reader reads them in the same
    // zone.
    TimeZone berlin("Europe/Berlin");
    NoteFile file;
    fillAwkwardNotes(file);
    // The notes file's bytes, kept to show that the export leaves the file unchanged.
    const QByteArray before = contentsOf(file.path());
    QTemporaryDir target;

    // The only argument is the target folder; the tool finds the notes file from the working
    // folder.
    const ToolRun run = runExportTool({target.path()}, file.dir());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QList<Note> stored = storedNotes(file.path());
    // stored.size() is read from the file rather than counted here.
    EXPECT_TRUE(run.out.contains(QStringLiteral("已把 %1 条笔记导出").arg(stored.size()))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("%1/%1").arg(stored.size())));
    // Three notes have no existing category: the one named "不存在的类别", the empty one and the null
    // one.
    EXPECT_TRUE(run.out.contains(QStringLiteral("3 条笔记的类别不存在")));
    EXPECT_EQ(contentsOf(file.path()), before);

    QList<ExportedFile> files = filesOf(target.path());
    QList<Note> read;
    for (ExportedFile &exported : files) {
        // Each file name, and each folder part of its path, must pass the name checks.
        expectSafeName(exported.name);
        for (const QString &folder : exported.folder.split(QLatin1Char('/')))
            expectSafeName(folder);
        EXPECT_TRUE(exported.name.endsWith(QLatin1String(".md")));
        // Each file is read back through this test's own parser, not the exporter's.
        exported.note = readMarkdown(contentsOf(QDir(target.path()).filePath(exported.folder + QLatin1Char('/') + exported.name)));
        read << exported.note;
    }
    std::sort(read.begin(), read.end());
    // Equal sorted lists mean each stored note was written exactly once and read back with every
    // field unchanged.
    EXPECT_EQ(read, stored);

    // Where some of them went.
    const auto placeOf = [&](const QString &title) {
        QStringList places;
        for (const ExportedFile &exported : files)
            if (exported.note.title.toString() == title && !exported.note.title.isNull())
                places << exported.folder + QLatin1Char('/') + exported.name;
        places.sort();
        return places;
    };
    // A slash in a category or a title becomes a fullwidth slash, so neither creates an extra
    // folder.
    EXPECT_EQ(placeOf(QStringLiteral("a/b/c")), QStringList{QStringLiteral("工作／项目/a／b／c.md")});
    // The second note with the same title in the same folder gets " (2)".
    EXPECT_EQ(placeOf(QStringLiteral("同名")), (QStringList{QStringLiteral("个人/同名 (2).md"), QStringLiteral("个人/同名.md")}));
    // Notes without an existing category go to 未归类 (2), because a real category already holds the
    // name 未归类.
    EXPECT_EQ(placeOf(QStringLiteral("孤儿")), QStringList{QStringLiteral("未归类 (2)/孤儿.md")});
    EXPECT_EQ(placeOf(QStringLiteral("真的类别")), QStringList{QStringLiteral("未归类/真的类别.md")});
    // Dots become fullwidth dots, so ".." does not name the parent folder.
    EXPECT_EQ(placeOf(QStringLiteral("..")), QStringList{QStringLiteral("工作／项目/．．.md")});
    EXPECT_EQ(placeOf(QStringLiteral("/")), QStringList{QStringLiteral("．隐藏/／.md")});
    // A Windows device name gets an underscore.
    EXPECT_EQ(placeOf(QStringLiteral("CON")), QStringList{QStringLiteral("个人/CON_.md")});
    // Each line break, with "\r\n" counted as one, becomes a space, and the trailing "\r" leaves
    // nothing at the end.
    EXPECT_EQ(placeOf(QStringLiteral("第一行\n第二行\r\n第三行\r")), QStringList{QStringLiteral("个人/第一行 第二行 第三行.md")});
    const QStringList caseApart = placeOf(QStringLiteral("Note")) + placeOf(QStringLiteral("note"));
    // Names that differ only by case count as the same name, so "note" gets " (2)" next to "Note".
    EXPECT_EQ(caseApart, (QStringList{QStringLiteral("Note/Note.md"), QStringLiteral("Note/note (2).md")}));
    const QString longName = placeOf(longTitle).value(0).section(QLatin1Char('/'), 1);
    // Names are cut to 180 bytes of UTF-8 without splitting a character: 60 × 3 bytes here, and 45
    // × 4 for the emoji below.
    EXPECT_EQ(longName, QStringLiteral("长").repeated(60) + QStringLiteral(".md"));
    const QString emojiName = placeOf(longEmoji).value(0).section(QLatin1Char('/'), 1);
    EXPECT_EQ(emojiName, QStringLiteral("📒").repeated(45) + QStringLiteral(".md"));
}

TEST(ExportTool, PlainTextShowsTheFieldsAndThenTheContentExactly)
{
    TimeZone shanghai("Asia/Shanghai");
    NoteFile file;
    file.addCategory(QStringLiteral("工作"));
    // A two-line title, and content with breaks at its start and end.
    file.addNote(QStringLiteral("工作"), QStringLiteral("第一行\n第二行"), QStringLiteral("\n内容\r\n\n"),
                 localDays(2024, 5, 1, 15, 30, 12, 345));
    QTemporaryDir target;
    const ToolRun run = runExportTool({QStringLiteral("--format"), QStringLiteral("txt"), target.path()}, file.dir());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The fields come one to a line, with the title's break turned into a space and the date
    // carrying its +08:00 offset. One empty line follows, then the content exactly, including its
    // own leading "\n" and its "\r\n".
    EXPECT_EQ(contentsOf(QDir(target.path()).filePath(QStringLiteral("工作/第一行 第二行.txt"))),
              QStringLiteral("标题：第一行 第二行\n类别：工作\n日期：2024-05-01T15:30:12.345+08:00\n\n\n内容\r\n\n").toUtf8());
}

TEST(ExportTool, ReadsOneStateOfTheFileWhileAnotherProgramWrites)
{
    NoteFile file;
    addNotes(file, 50, 3000);
    // The state committed before the transaction, which is all the export may see.
    const QList<Note> committed = storedNotes(file.path());
    // Holds the write lock for the whole export, with half the notes deleted and one added, all
    // uncommitted.
    file.exec(QStringLiteral("BEGIN IMMEDIATE"));
    file.exec(QStringLiteral(R"(DELETE FROM "笔记" WHERE rowid % 2 = 0)"));
    file.addNote(QStringLiteral("类别0"), QStringLiteral("未提交"), QString());
    QTemporaryDir target;
    const ToolRun run = runExportTool({target.path()}, file.dir());
    // Committed only after the tool has ended.
    file.exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    QList<Note> read;
    for (const ExportedFile &exported : filesOf(target.path()))
        read << readMarkdown(contentsOf(QDir(target.path()).filePath(exported.folder + QLatin1Char('/') + exported.name)));
    std::sort(read.begin(), read.end());
    // The export matches the committed state: none of the uncommitted deletions appear and neither
    // does the added note.
    EXPECT_EQ(read, committed);
}

TEST(ExportTool, RefusesAFolderThatIsNotEmptyUnlessForced)
{
    NoteFile file;
    file.addCategory(QStringLiteral("甲"));
    file.addNote(QStringLiteral("甲"), QStringLiteral("一"), QStringLiteral("新内容"));
    QTemporaryDir target;
    QDir(target.path()).mkdir(QStringLiteral("甲"));
    // A file already sits where the export would write, next to one the export has nothing to do
    // with.
    writeFile(QDir(target.path()).filePath(QStringLiteral("甲/一.md")), "旧内容");
    writeFile(QDir(target.path()).filePath(QStringLiteral("我的.txt")), "mine");

    const ToolRun refused = runExportTool({target.path()}, file.dir());
    // Status 2, with a message that points to --force.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.err.toStdString();
    // The refusal overwrites nothing.
    EXPECT_EQ(contentsOf(QDir(target.path()).filePath(QStringLiteral("甲/一.md"))), "旧内容");

    const ToolRun forced = runExportTool({QStringLiteral("--force"), target.path()}, file.dir());
    ASSERT_EQ(forced.status, 0) << forced.err.toStdString();
    // When forced, the clashing file is overwritten; only its end is checked, since the front
    // matter comes first.
    EXPECT_TRUE(contentsOf(QDir(target.path()).filePath(QStringLiteral("甲/一.md"))).endsWith("新内容"));
    // Files the export would not write are left alone.
    EXPECT_EQ(contentsOf(QDir(target.path()).filePath(QStringLiteral("我的.txt"))), "mine");
    // The overwrite leaves no second file beside it, such as a " (2)" one.
    EXPECT_EQ(namesIn(QDir(target.path()).filePath(QStringLiteral("甲"))), QStringList{QStringLiteral("一.md")});
}

struct ModeCase {
    const char *name;
    unsigned notesFile; // the notes file's mode
    unsigned umask;
    unsigned file;      // the exported files'
    unsigned folder;    // the folders'
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ExportModes : public ::testing::TestWithParam<ModeCase> {};

// Files get the notes file's mode less the umask, and folders get the same plus search wherever
// read is allowed. For example, 0644 under umask 027 gives files 0640 and folders 0750, and under
// umask 0 a 0640 file stays 0640.
TEST_P(ExportModes, FollowTheUmaskButNeverOpenTheNotesToMoreThanTheNotesFileIs)
{
    NoteFile file;
    file.addCategory(QStringLiteral("甲"));
    file.addNote(QStringLiteral("甲"), QStringLiteral("一"), QStringLiteral("内容"));
    // A note whose category does not exist, so an 未归类 folder is made as well.
    file.addNote(QStringLiteral("无此类别"), QStringLiteral("二"), QStringLiteral("内容"));
    ASSERT_EQ(::chmod(QFile::encodeName(file.path()).constData(), GetParam().notesFile), 0);
    QTemporaryDir parent;
    // Not created beforehand, so the tool makes this folder too and its mode is checked.
    const QString target = QDir(parent.path()).filePath(QStringLiteral("导出"));

    // The tool inherits the umask.
    const mode_t before = ::umask(GetParam().umask);
    const ToolRun run = runExportTool({target}, file.dir());
    ::umask(before);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    const QDir out(target);
    EXPECT_EQ(modeOf(target), GetParam().folder);
    EXPECT_EQ(modeOf(out.filePath(QStringLiteral("甲"))), GetParam().folder);
    // Folders made for missing categories follow the same rule.
    EXPECT_EQ(modeOf(out.filePath(QStringLiteral("未归类"))), GetParam().folder);
    EXPECT_EQ(modeOf(out.filePath(QStringLiteral("甲/一.md"))), GetParam().file);
    EXPECT_EQ(modeOf(out.filePath(QStringLiteral("未归类/二.md"))), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportModes,
    ::testing::Values(ModeCase{"PrivateNotesUsualUmask", 0600, 022, 0600, 0700},
                      ModeCase{"SharedNotesUsualUmask", 0644, 022, 0644, 0755},
                      ModeCase{"SharedNotesNarrowUmask", 0644, 027, 0640, 0750},
                      ModeCase{"GroupNotesOpenUmask", 0640, 0, 0640, 0750}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadExport {
    const char *name;
    // Changes the fixture where a case needs it and returns the arguments to run with.
    std::function<QStringList(const NoteFile &, const QString &target)> prepare; // the arguments
    int status;
    QString message;
};

void PrintTo(const BadExport &c, std::ostream *out)
{
    *out << c.name;
}

class ExportThatCannotBeDone : public ::testing::TestWithParam<BadExport> {};

TEST_P(ExportThatCannotBeDone, EndsWithAClearMessageAndLeavesTheNotesFileAlone)
{
    NoteFile file;
    addNotes(file, 300, 3000);
    QTemporaryDir target;
    // prepare runs first, so the snapshot below sees the removed or damaged file.
    const QStringList arguments = GetParam().prepare(file, target.path());
    // With the notes file removed there is nothing to compare, and the check below is skipped.
    const QByteArray notes = QFileInfo::exists(file.path()) ? contentsOf(file.path()) : QByteArray();
    const ToolRun run = runExportTool(arguments, file.dir());
    EXPECT_EQ(run.status, GetParam().status) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.toStdString();
    if (!notes.isEmpty()) {
        EXPECT_EQ(contentsOf(file.path()), notes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportThatCannotBeDone,
    ::testing::Values(
        BadExport{"NoFolder", [](const NoteFile &, const QString &) { return QStringList(); }, 64,
                  QStringLiteral("缺少导出到的文件夹")},
        BadExport{"UnknownFormat",
                  [](const NoteFile &, const QString &t) { return QStringList{QStringLiteral("--format"), QStringLiteral("pdf"), t}; },
                  64, QStringLiteral("未知的格式")},
        BadExport{"MissingNotesFile",
                  [](const NoteFile &f, const QString &t) {
                      // Removes the notes file before the run.
                      QFile::remove(f.path());
                      return QStringList{t};
                  },
                  1, QStringLiteral("找不到笔记文件")},
        BadExport{"DamagedNotesFile",
                  [](const NoteFile &f, const QString &t) {
                      // The tool must report that it cannot read the file, with status 1.
                      damageMiddleOf(f.path());
                      return QStringList{t};
                  },
                  1, QStringLiteral("无法读取笔记文件")},
        BadExport{"TargetIsAFile",
                  [](const NoteFile &, const QString &t) {
                      // The target exists but is a regular file.
                      writeFile(QDir(t).filePath(QStringLiteral("文件")), "x");
                      return QStringList{QDir(t).filePath(QStringLiteral("文件"))};
                  },
                  1, QStringLiteral("不是文件夹")}),
    [](const auto &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    QString text;
    QString safe;
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.name;
}

class SafeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNames, AreWhatEveryFileSystemTakes)
{
    // The second argument is the fallback stem for a title with nothing left, as in the Empty and
    // OnlySpacesAndBreaks cases.
    EXPECT_EQ(ExportNames::safeStem(GetParam().text, QStringLiteral("无标题")), GetParam().safe);
}

// Worked cuts: "a" + 59 × 长 is 1 + 177 = 178 bytes, and one more 长 would pass 180. 59 × 长 + "." is
// 178 bytes, and the dot left at the end is dropped. "nul" before its suffix gets an underscore,
// while "CONSOLE", which only begins with a device name, is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeNames,
    ::testing::Values(NameCase{"Plain", QStringLiteral("读书笔记"), QStringLiteral("读书笔记")},
                      NameCase{"Empty", QString(), QStringLiteral("无标题")},
                      NameCase{"OnlySpacesAndBreaks", QStringLiteral(" \n\r\n "), QStringLiteral("无标题")},
                      NameCase{"LeadingDots", QStringLiteral("...a"), QStringLiteral("．．．a")},
                      NameCase{"DeviceNameWithSuffix", QStringLiteral("nul.txt"), QStringLiteral("nul_.txt")},
                      NameCase{"DeviceNameInside", QStringLiteral("CONSOLE"), QStringLiteral("CONSOLE")},
                      NameCase{"CutKeepsWholeCharacters", QStringLiteral("a") + QStringLiteral("长").repeated(100),
                               QStringLiteral("a") + QStringLiteral("长").repeated(59)},
                      NameCase{"CutThenTrailingDot", QStringLiteral("长").repeated(59) + QStringLiteral(".长长"),
                               QStringLiteral("长").repeated(59)},
                      NameCase{"OnlyDots", QStringLiteral(".").repeated(300), QStringLiteral("．").repeated(60)}),
    [](const auto &info) { return std::string(info.param.name); });

}
