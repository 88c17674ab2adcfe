// The end of the program inside a running event loop: the desktop's request
// to end the session, and a close of the main window while the category
// manager is open. Nothing may run on the way out but the one question.
#include "tests/support/BannerDownloads.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NoteFile.h"
#include "tests/support/ScriptedPrompts.h"

#include "app/ProgramWindows.h"
#include "app/SessionEndRequest.h"
#include "app/SessionGuard.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `step` inside the application's event loop and returns the loop's
// exit status: the program's own when it ends the loop, otherwise 99 once
// the events that `step` left behind have been handled.
int runInEventLoop(const std::function<void()> &step)
{
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    QTimer::singleShot(0, &stillRunning, [&] {
        step();
        stillRunning.start(200);
    });
    return QCoreApplication::exec();
}

class RecordedRequest final : public SessionEndRequest {
public:
    explicit RecordedRequest(bool interaction) : m_interaction(interaction) {}

    bool allowsInteraction() override { return m_interaction; }
    void release() override { calls << QStringLiteral("release"); }
    void cancel() override { calls << QStringLiteral("cancel"); }

    QStringList calls;

private:
    bool m_interaction;
};

struct SessionEndCase {
    std::string name;
    bool interaction;
    QList<Prompt::Button> answers;
    QStringList questions; // the texts of the boxes shown
    QStringList calls;     // what the session manager was told, in order
    int status;            // 0: the program ended; 99: it runs on
};

void PrintTo(const SessionEndCase &c, std::ostream *out) { *out << c.name; }

class SessionEnd : public testing::TestWithParam<SessionEndCase> {};

TEST_P(SessionEnd, AsksOnceAndOnlyOkLetsTheSessionEnd)
{
    const SessionEndCase &c = GetParam();
    NoteFile file;
    file.addCategory("工作");
    ScriptedPrompts prompts;
    ProgramWindows windows;
    windows.mainWindow.show();
    windows.mainWindow.startNewNote();
    auto *titleBox = windows.mainWindow.findChild<QPlainTextEdit *>("titleBox");
    titleBox->setPlainText("没保存的标题");
    prompts.clear();
    for (Prompt::Button answer : c.answers)
        prompts.answer(answer);

    RecordedRequest request(c.interaction);
    const int status = runInEventLoop([&] { answerSessionEnd(request, windows.mainWindow); });

    EXPECT_EQ(prompts.texts(), c.questions);
    EXPECT_EQ(request.calls, c.calls);
    EXPECT_EQ(status, c.status);
    if (c.status != 0) {
        EXPECT_TRUE(windows.mainWindow.isVisible());
        EXPECT_EQ(titleBox->toPlainText(), QString("没保存的标题"));
    }
    EXPECT_EQ(file.scalar("SELECT count(*) FROM 笔记").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SessionEnd,
    testing::Values(SessionEndCase{"OkEndsTheProgram", true, {Prompt::Button::Ok}, {"确认退出？"}, {"release"}, 0},
                    SessionEndCase{"CancelStopsTheLogOff", true, {Prompt::Button::Cancel}, {"确认退出？"},
                                   {"cancel"}, 99},
                    SessionEndCase{"EscapeStopsTheLogOff", true, {Prompt::Button::None}, {"确认退出？"},
                                   {"cancel"}, 99},
                    SessionEndCase{"WithoutLeaveToAskNothingIsAsked", false, {}, {}, {}, 99}),
    [](const testing::TestParamInfo<SessionEndCase> &info) { return info.param.name; });

TEST(Shutdown, QuittingWithTheCategoryManagerOpenSkipsItsCloseWork)
{
    // Every request of a reload reaches this server: the settings file
    // through it as the proxy, whatever the site's scheme.
    LocalHttpServer site;
    qputenv("http_proxy", site.url("").toUtf8());
    qputenv("https_proxy", site.url("").toUtf8());
    NoteFile file;
    file.addCategory("工作");
    ScriptedPrompts prompts;
    {
        ProgramWindows windows;
        windows.mainWindow.show();
        QTest::mouseClick(windows.mainWindow.findChild<QToolButton *>("categoryManagerButton"), Qt::LeftButton);
        ASSERT_TRUE(windows.categoryManager.isVisible());
        ASSERT_TRUE(bannersSettled(windows.mainWindow));
        const qsizetype requests = site.requestTargets().size();
        ASSERT_EQ(requests, 1) << "the first reload fetches the settings";
        file.addCategory("另一程序新增"); // a reload would show it
        QSignalSpy managerClosed(&windows.categoryManager, &CategoryManagerDialog::closed);
        prompts.clear();
        prompts.answer(Prompt::Button::Ok);

        const int status = runInEventLoop([&] { windows.mainWindow.close(); });

        EXPECT_EQ(status, 0);
        EXPECT_EQ(prompts.texts(), QStringList{"确认退出？"});
        EXPECT_EQ(site.requestTargets().size(), requests);
        EXPECT_EQ(managerClosed.count(), 0);
        const QAbstractItemModel *tree = windows.mainWindow.findChild<QTreeView *>("categoryTree")->model();
        EXPECT_EQ(tree->rowCount(), 1);
    }
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("https_proxy", "http://127.0.0.1:1");
}

} // namespace
