/*
 * Drives the program's main window and search results window through the SearchWindows fixture and
 * checks which note titles a keyword search lists. A parameterised suite adds one fixed set of
 * notes, searches each keyword and compares the listed titles with the expected ones. Those cases
 * show that the keyword acts as a LIKE pattern with % and _ as wildcards, no escape character and
 * case folding for ASCII letters only. Further tests cover duplicate and multi-line titles, clicks
 * and Enter in the box, repeated searches, a title with no value, an overlong pattern and a file
 * whose search index is built in the background while searches run.
 */
#include "tests/search/SearchWindows.h"

#include "store/sqlite/searchindex/BigramTokenizer.h"
#include "store/NoteStore.h"
#include "store/sqlite/searchindex/SearchIndex.h"
#include "store/sqlite/searchindex/SearchIndexTables.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <optional>

namespace {

// The notes every keyword of the table is searched in, in the order the
// engine returns them.
struct Note {
    const char *category;
    const char *title;
    // A QVariant so that a note can be stored with no content value at all; the "Mixed CASE Title"
    // note is given QVariant() here.
    QVariant content;
};

const QList<Note> &keywordNotes()
{
    // Built once as a function-local static. Its order is the order of allTitles() and so of every
    // expected list built from it. The note with an empty title and empty content shows which
    // patterns match empty text: "_" needs one character, so that note drops out of that case
    // only.
    static const QList<Note> notes{
        {"工作", "周会纪要", "讨论 Quorvane 发布计划"},
        {"工作", "It's done", "单引号"},
        {"生活", "打折 100%", "商场"},
        {"生活", "a_b 下划线", "x"},
        {"生活", "axb 说明", "y"},
        {"生活", "Mixed CASE Title", QVariant()},
        {"生活", "请输入关键字 的笔记", "提示本身"},
        {"生活", "", ""},
        {"学习", "全角 Ｑ", "ｑｕｏｒｖａｎｅ"},
        {"学习", "路径 C:\\temp", "Élan"},
    };
    return notes;
}

// One search of the keyword suite; `name` becomes the test's name and `expected` holds the titles
// in the order the list must show them.
struct KeywordCase {
    const char *name;
    std::optional<QString> keyword; // none: the search box is left as it starts
    QStringList expected;
};

// GoogleTest calls this to print a parameter, so a failing case is shown by its name rather than
// as raw bytes.
void PrintTo(const KeywordCase &c, std::ostream *out)
{
    *out << c.name;
}

// The expected result for a keyword that matches every note: all ten titles in table order.
QStringList allTitles()
{
    QStringList titles;
    for (const Note &note : keywordNotes())
        titles << QString::fromUtf8(note.title);
    return titles;
}

// removeOne drops only the first equal title, so each entry of `left` removes one note. Example:
// allTitlesBut({""}) leaves the nine titles that are not empty.
QStringList allTitlesBut(const QStringList &left)
{
    QStringList titles = allTitles();
    for (const QString &title : left)
        titles.removeOne(title);
    return titles;
}

class KeywordSearch : public SearchWindows, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(KeywordSearch, ListsTheTitlesThatHoldIt)
{
    // The notes go into the file before start() opens the windows on it.
    for (const Note &note : keywordNotes())
        file->addNote(note.category, note.title, note.content);
    start();
    const KeywordCase &c = GetParam();
    // With no keyword the box keeps the text it starts with, and that text is searched itself, so
    // only the note whose title contains it is listed.
    if (c.keyword)
        search(*c.keyword);
    else
        clickSearch();
    // No prompt may be raised by any of these searches; on failure the prompts are printed joined
    // by "|".
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("|").toStdString();
    EXPECT_EQ(listed(), c.expected);
    EXPECT_TRUE(resultsWindow().isVisible());
}

// Each case's name becomes its test name through the lambda below. Worked examples: "周__纪要" lists
// nothing because "周会纪要" has one character, not two, between 周 and 纪要; "\%p" finds "路径 C:\temp"
// because the backslash matches the title's own backslash and % then runs over "tem" up to "p";
// "ｑｕｏｒ" finds only the note whose content is full-width, not the first note's ASCII spelling.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordSearch,
    ::testing::Values(
        KeywordCase{"prompt_untouched", std::nullopt, {"请输入关键字 的笔记"}},
        KeywordCase{"empty_matches_every_value_empty_text_included", QString(), allTitles()},
        KeywordCase{"percent_is_any_run", "%", allTitles()},
        KeywordCase{"percent_inside", "100%", {"打折 100%"}},
        KeywordCase{"underscore_is_one_character", "_", allTitlesBut({""})},
        KeywordCase{"underscore_between_letters", "a_b", {"a_b 下划线", "axb 说明"}},
        KeywordCase{"underscore_stands_for_one_chinese_character", "周_纪要", {"周会纪要"}},
        KeywordCase{"two_underscores_need_two_characters", "周__纪要", {}},
        KeywordCase{"single_quote_is_searched_for", "'", {"It's done"}},
        KeywordCase{"single_quote_inside_a_word", "It's", {"It's done"}},
        KeywordCase{"ascii_case_ignored_in_content", "qUORVANE", {"周会纪要"}},
        KeywordCase{"ascii_case_ignored_in_title", "mixed case", {"Mixed CASE Title"}},
        KeywordCase{"full_width_letters_match_themselves_only", "ｑｕｏｒ", {"全角 Ｑ"}},
        KeywordCase{"backslash_is_itself_never_an_escape", "C:\\t", {"路径 C:\\temp"}},
        KeywordCase{"backslash_before_a_wildcard_leaves_it_a_wildcard", "\\%p", {"路径 C:\\temp"}},
        KeywordCase{"accented_letters_match_their_own_case_only", "élan", {}},
        KeywordCase{"accented_letter_found_as_typed", "Élan", {"路径 C:\\temp"}},
        KeywordCase{"chinese_in_title", "纪要", {"周会纪要"}},
        KeywordCase{"one_chinese_character", "纪", {"周会纪要"}},
        KeywordCase{"chinese_in_content", "商场", {"打折 100%"}},
        KeywordCase{"chinese_with_trailing_space_is_not_trimmed", "纪要 ", {}},
        KeywordCase{"nothing_found", "没有这个词", {}}),
    [](const ::testing::TestParamInfo<KeywordCase> &info) { return std::string(info.param.name); });

// The title and the content both hold the keyword, yet the list has one row for the note.
TEST_F(SearchWindows, NoteMatchingInTitleAndContentIsListedOnce)
{
    file->addNote("工作", "会议", "会议记录");
    file->addNote("工作", "别的", "无关");
    start();
    search("会议");
    EXPECT_EQ(listed(), QStringList{"会议"});
}

// Rows are per note, not per distinct title, so two notes with one title give two equal entries.
TEST_F(SearchWindows, TwoNotesWithOneTitleGiveTwoEntries)
{
    file->addNote("工作", "同名", "第一");
    file->addNote("生活", "同名", "第二");
    start();
    search("同名");
    EXPECT_EQ(listed(), (QStringList{"同名", "同名"}));
}

TEST_F(SearchWindows, TitleOfSeveralLinesIsOneEntryWithItsWholeText)
{
    file->addNote("工作", "第一行\r\n第二行", "多行标题");
    start();
    search("多行");
    EXPECT_EQ(listed(), QStringList{"第一行\r\n第二行"});
    const QListView *view = list();
    // The model keeps the "\r\n" inside the title, yet the row is drawn less than two text lines
    // high, so a multi-line title still takes one entry.
    EXPECT_LT(view->visualRect(view->model()->index(0, 0)).height(), 2 * view->fontMetrics().height());
}

TEST_F(SearchWindows, ClickInTheSearchBoxSelectsItsWholeTextEveryTime)
{
    start();
    QLineEdit *box = searchBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    // The first click selects the box's starting text in full, so typing replaces it rather than
    // adding to it.
    EXPECT_EQ(box->selectedText(), "请输入关键字");
    typeText(box, "笔记本");
    EXPECT_EQ(box->text(), "笔记本");
    // Clicks at the left edge, the middle and the right edge, and then a double click, must each
    // select the whole text again, not place the cursor or pick one word.
    for (int x : {4, box->width() / 2, box->width() - 4}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
        EXPECT_EQ(box->selectedText(), "笔记本") << "click at " << x;
    }
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_EQ(box->selectedText(), "笔记本");
}

TEST_F(SearchWindows, EnterInTheSearchBoxDoesNotSearch)
{
    file->addNote("工作", "周会纪要", "内容");
    start();
    QLineEdit *box = searchBox();
    QTest::mouseClick(box, Qt::LeftButton);
    typeText(box, "纪要");
    // Both the main Return key and the keypad Enter are tried; neither may open the results
    // window, fill the store's results or the list, so only the button searches.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_FALSE(windows().store.holdsSearchResults());
    EXPECT_EQ(list()->model()->rowCount(), 0);
}

TEST_F(SearchWindows, SearchingAgainWhileOpenReplacesTheListWithNoSelection)
{
    file->addNote("工作", "甲一", "");
    file->addNote("工作", "甲二", "");
    file->addNote("工作", "乙一", "");
    start();
    search("甲");
    ASSERT_EQ(listed(), (QStringList{"甲一", "甲二"}));
    clickEntry(1);
    ASSERT_EQ(selectedEntries(), QStringList{"甲二"});

    // The second search is typed into the main window while the results window stays open from the
    // first.
    windows().mainWindow.activateWindow();
    // "一" matches 甲一 and 乙一; the entry 甲二 that was selected is no longer in the list and nothing
    // is selected.
    search("一");
    EXPECT_EQ(listed(), (QStringList{"甲一", "乙一"}));
    EXPECT_TRUE(selectedEntries().isEmpty());
    EXPECT_TRUE(resultsWindow().isVisible());

    // The same keyword again yields the same two rows, not the old rows with new ones added.
    search("一");
    EXPECT_EQ(listed(), (QStringList{"甲一", "乙一"}));
}

TEST_F(SearchWindows, SearchingAfterClosingShowsTheWindowWithTheListOnce)
{
    file->addNote("工作", "甲一", "");
    file->addNote("工作", "甲二", "");
    start();
    search("甲");
    // Closing only hides the results window; the next search shows it again with each title once.
    resultsWindow().close();
    ASSERT_TRUE(resultsWindow().isHidden());
    search("甲");
    EXPECT_TRUE(resultsWindow().isVisible());
    EXPECT_EQ(listed(), (QStringList{"甲一", "甲二"}));
}

TEST_F(SearchWindows, SearchSeesNotesWrittenSinceTheLastSearch)
{
    file->addNote("工作", "甲一", "");
    start();
    search("甲");
    ASSERT_EQ(listed(), QStringList{"甲一"});
    // Written after the window started and after a search, this note must still be found by the
    // next search.
    file->addNote("工作", "甲二", "");
    search("甲");
    EXPECT_EQ(listed(), (QStringList{"甲一", "甲二"}));
}

// A title that the store holds as no value cannot be read as text: the
// fill stops at that row and the titles before it stay listed.
TEST_F(SearchWindows, TitleWithoutValueStopsTheFillAtItsRow)
{
    file->addNote("工作", "甲一", "关键");
    file->addNote("工作", QVariant(), "关键");
    file->addNote("工作", "甲三", "关键");
    start();

    search("关键");
    // The first search stops at the row with no title before anything is shown, so the window
    // stays hidden and the conversion error becomes the prompt.
    EXPECT_EQ(prompts->texts(), QStringList{"Could not convert variant of type (Null) into type (String)"});
    EXPECT_TRUE(resultsWindow().isHidden());

    prompts->clear();
    // A keyword that the row with no title does not match lists the other two and opens the
    // window.
    search("甲");
    ASSERT_EQ(listed(), (QStringList{"甲一", "甲三"}));
    // The failing search reports again, but the window is still open from before and now shows
    // only the row read ahead of the one with no title.
    search("关键");
    EXPECT_EQ(prompts->texts(), QStringList{"Could not convert variant of type (Null) into type (String)"});
    EXPECT_TRUE(resultsWindow().isVisible());
    EXPECT_EQ(listed(), QStringList{"甲一"});
}

}

// The same windows, in cases about what only a notes file has: its own
// search index and the file engine's limit on a LIKE pattern.
class SearchWindowsOnFile : public SearchWindows {};

// The box has no length limit of its own; the engine has one for a LIKE
// pattern, and reaching it is a failure like any other the search reports.
TEST_F(SearchWindowsOnFile, AKeywordLongerThanTheEnginesPatternLimitIsReportedAsItsFailure)
{
    file->addNote("工作", "周会纪要", "内容");
    start();
    // 60000 characters, far beyond the engine's limit for a LIKE pattern; pasting puts them into
    // the box with one key press.
    const QString keyword(60000, QLatin1Char('a'));
    QApplication::clipboard()->setText(keyword);
    QLineEdit *box = searchBox();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    // Proves the box kept every pasted character, so the failure below comes from the engine and
    // not from the box.
    ASSERT_EQ(box->text().size(), keyword.size()) << "the box cut the pasted keyword";

    clickSearch();

    // The engine's own error text is what the prompt shows; nothing is listed and the store holds
    // no results.
    EXPECT_EQ(prompts->texts(), QStringList{"LIKE or GLOB pattern too complex."});
    EXPECT_TRUE(resultsWindow().isHidden());
    EXPECT_FALSE(windows().store.holdsSearchResults());

    // After the failure an ordinary search works as before and raises no prompt.
    prompts->clear();
    search("纪要");
    EXPECT_EQ(prompts->texts(), QStringList());
    EXPECT_EQ(listed(), QStringList{"周会纪要"});
}

namespace {

// `count` notes of a few hundred characters each, drawn from a small
// vocabulary, written straight into the file and its search index dropped:
// the file as an older build leaves it, big enough that building the index
// takes a while.
void addManyNotesWithoutIndex(const NoteFile &file, int count)
{
    // Twelve words; the content of each note is 150 of them chosen by the index formula below.
    static const QStringList vocabulary{"春风", "明月", "江南", "故人", "Linux", "人间", "不知", "何处",
                                        "归来", "长安", "落花", "秋水"};
    sqlite3 *db = nullptr;
    // Opens the existing file read-write with SQLite itself. An ASSERT in a void function returns
    // early, and the scope guard then still closes the connection.
    ASSERT_EQ(sqlite3_open_v2(file.path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const auto close = qScopeGuard([&] { sqlite3_close(db); });
    BigramTokenizer::registerWith(db);
    // All inserts and the drop run in one transaction committed at the end, so an early return
    // leaves the file unchanged.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    // Prepared once; every note gets the same category and date, and only the title and content
    // are bound per row.
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO 笔记 (类别, 日期, 标题, 内容) VALUES ('诗', 45000.5, ?, ?)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    for (int i = 0; i < count; ++i) {
        QString content;
        for (int w = 0; w < 150; ++w)
            content += vocabulary[(i * 7 + w * 13 + (i / 3) * w) % vocabulary.size()];
        const QByteArray title = QStringLiteral("第%1首").arg(i).toUtf8();
        const QByteArray text = content.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the byte arrays may go at the end of
        // the iteration.
        sqlite3_bind_text(insert, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // Resetting lets the same statement run again with the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Dropped after the inserts, so the file ends up with every note and no search index.
    SearchIndexTables(db).drop();
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

}

// A file without the search index gets it built in the background: the
// status bar shows how far the build is, and the search lists exactly what
// the scan finds before, while and after it is built.
TEST_F(SearchWindowsOnFile, TheIndexBuildShowsInTheStatusBarAndTheSearchIsRightThroughout)
{
    addManyNotesWithoutIndex(*file, 10000);
    // A keyword with the _ wildcard and keywords of one and two vocabulary words are among them.
    const QStringList keywords{"春风明月", "人", "Linux江南", "春_明", "不在其中"};
    std::map<QString, QStringList> scanned;
    for (const QString &keyword : keywords) {
        // The expected titles come from a plain LIKE scan of the file before the program starts,
        // with the keyword wrapped in % to match anywhere, in the scan's row order.
        for (const QVariantList &row : file->rows("select 标题 from 笔记 where (标题 like ?)or(内容 like ?)",
                                                  {"%" + keyword + "%", "%" + keyword + "%"}))
            scanned[keyword] << row[0].toString();
    }
    start();
    auto *bar = form1<QProgressBar>("indexProgress");
    // Waits up to 30 seconds for the progress bar to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 30000));
    EXPECT_EQ(bar->accessibleName(), "搜索索引");
    // The file engine keeps this index: its statement tells whether the index serves a keyword.
    const auto &index = static_cast<const SearchIndex &>(*windows().store.searchIndex());
    for (const QString &keyword : keywords) {
        search(keyword);
        EXPECT_EQ(listed(), scanned[keyword]) << "while building: " << keyword.toStdString();
    }
    // The searches above count as searches during the build only if the index is still not ready
    // after them.
    EXPECT_FALSE(index.isReady()) << "the build ended before the searches were done";
    // Waits until the bar has moved or the build has ended, then saves a picture of the main
    // window next to the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > bar->minimum() || index.isReady(); }, 60000));
    windows().mainWindow.grab().save(QDir(file->dir()).filePath("building.png"));

    // Up to 300 seconds for the build; then the bar must be hidden and every keyword, the wildcard
    // one and the one-character one included, must be served by the index with the same titles as
    // the scan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return index.isReady(); }, 300000));
    EXPECT_FALSE(bar->isVisible());
    for (const QString &keyword : keywords) {
        EXPECT_TRUE(index.statementFor(keyword).usesIndex) << keyword.toStdString();
        search(keyword);
        EXPECT_EQ(listed(), scanned[keyword]) << "built: " << keyword.toStdString();
    }
}
