// The Debian package as a user gets it: built by cpack (the test fixture),
// unpacked into a temporary root with dpkg-deb -x, and started from there
// with a temporary HOME, offscreen. WindowProbe, preloaded into the started
// program, reports what its windows show.
#include "promo/PromotionSite.h"
#include "promo/SettingsAccess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/QtPrinters.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Holds the result of one finished child process: its exit code and both output streams, decoded
// as UTF-8.
struct CommandRun {
    int status = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

// Runs a program to completion with the given environment. It uses the given working directory
// only when that is non-empty; otherwise the child starts in the test's own directory. Output is
// read only after the process has ended.
CommandRun run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        const QString &workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // A run counts as failed when it has not finished after 180000 ms (three minutes) or when it
    // ended abnormally. Status is then -1, so a caller expecting 0 or 1 fails instead of reading a
    // meaningless exit code.
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        // The child is killed and waited for again before its output is read. Whatever it printed
        // so far is still returned for the failure message.
        return {-1, QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Returns the whole file, or an empty array when the file cannot be opened. A missing file then
// simply compares unequal to any non-empty expected content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `dir`, as paths relative to it, sorted.
QStringList filesUnder(const QString &dir)
{
    QStringList files;
    // Hidden and System entries are included so that stray dot-files still show up in lists the
    // tests compare exactly. Sorting makes those comparisons independent of directory order.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Returns the path of the one package in PACKAGE_DIR. It returns an empty string when there is
// none or there are several, and SetUp reports that as a failure naming the directory.
QString debianPackage()
{
    const QStringList found = QDir(QStringLiteral(PACKAGE_DIR))
                                  .entryList({QStringLiteral("quorvane_*.deb")}, QDir::Files);
    return found.size() == 1 ? QDir(QStringLiteral(PACKAGE_DIR)).filePath(found.first()) : QString();
}

// The rows of one query on a note file, each row's fields joined by "|".
QStringList rowsOf(const QString &file, const QString &sql)
{
    QStringList rows;
    {
        // The connection and its query live in their own block, so every handle to it is gone
        // before removeDatabase is called. Each call can then reuse the same connection name from
        // a clean start.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("package-test"));
        db.setDatabaseName(file);
        // Opening read-only keeps this check from creating or changing the file. A file that
        // cannot be opened yields no rows.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql))
                while (query.next()) {
                    QStringList fields;
                    for (int i = 0; i < query.record().count(); ++i)
                        fields.append(query.value(i).toString());
                    // A row holding 工作, a title and a content becomes "工作|title|content". The
                    // tests compare rows in that form.
                    rows.append(fields.join(u'|'));
                }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("package-test"));
    return rows;
}

// The value of `key` in a desktop entry's main group.
QString desktopValue(const QString &file, const QString &key)
{
    // Returns the text after the first line starting with "key=", or an empty string when there is
    // none. Because the "=" is part of the match, asking for Name does not match a localized line
    // such as Name[zh_CN]=.
    for (const QString &line : QString::fromUtf8(contentOf(file)).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

// Each test gets a fresh temporary directory. The package is unpacked into its "root"
// subdirectory, and homes, probe and runtime directories are made beside it, so nothing carries
// over between tests.
class UnpackedPackage : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so no test works on a missing or
    // partly unpacked tree.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_deb = debianPackage();
        ASSERT_FALSE(m_deb.isEmpty()) << "no single quorvane_*.deb in " PACKAGE_DIR;
        // dpkg-deb -x extracts only the file tree, without running package scripts. root() then
        // mirrors what the package installs under /.
        const CommandRun unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root()});
        ASSERT_EQ(unpack.status, 0) << unpack.err.toStdString();
    }

    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // Maps a path under /usr to its unpacked copy: "bin/quorvane" becomes
    // "<tmp>/root/usr/bin/quorvane".
    QString installed(const QString &path) const { return root() + QStringLiteral("/usr/") + path; }

    // Reads one control-file field of the package with dpkg-deb --field, with surrounding
    // whitespace trimmed. The result is empty when the field is absent or the run fails.
    QString field(const QString &name) const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, name}).out.trimmed();
    }

    // What a desktop session has: a HOME, nothing else of ours, no display.
    QProcessEnvironment userEnvironment(const QString &home) const
    {
        // Removes variables that could lead the program to the tester's own data, cache,
        // configuration, display, language or proxy exceptions. Only the HOME set here then
        // decides where files go, and no display exists unless a test adds one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "DISPLAY",
                                 "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "no_proxy", "NO_PROXY"})
            environment.remove(QString::fromLatin1(name));
        QDir().mkpath(home);
        environment.insert(QStringLiteral("HOME"), home);
        // A fixed UTF-8 locale keeps the Chinese messages and file names compared below
        // independent of the machine's settings.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    QTemporaryDir m_dir;
    QString m_deb;
};

TEST_F(UnpackedPackage, HoldsTheCommandsTheProgramAndItsDesktopFiles)
{
    // The listing must match exactly. Any extra installed file, such as a settings file or banner
    // written into the tree, fails here, and so does a missing one.
    EXPECT_EQ(filesUnder(root()), QStringList({
        "usr/bin/quorvane",
        "usr/bin/quorvane-backup",
        "usr/bin/quorvane-export",
        "usr/bin/quorvane-import",
        "usr/libexec/quorvane/quorvane",
        "usr/libexec/quorvane/quorvane-jet-reader",
        "usr/libexec/quorvane/quorvane-picture-reader",
        "usr/share/applications/example.quorvane.Quorvane.desktop",
        "usr/share/doc/quorvane/changelog.Debian.gz",
        "usr/share/doc/quorvane/copyright",
        "usr/share/icons/hicolor/scalable/apps/example.quorvane.Quorvane.svg",
        "usr/share/lintian/overrides/quorvane",
        "usr/share/man/man1/quorvane-backup.1.gz",
        "usr/share/man/man1/quorvane-export.1.gz",
        "usr/share/man/man1/quorvane-import.1.gz",
        "usr/share/man/man1/quorvane.1.gz",
        "usr/share/metainfo/example.quorvane.Quorvane.metainfo.xml",
        "usr/share/quorvane/search-index-postgresql.sql",
        "usr/share/quorvane/秘书.mdb",
    }));
    // The supplied notes file is an SQLite database that already holds the three categories in
    // order of 编号.
    EXPECT_EQ(rowsOf(installed(QStringLiteral("share/quorvane/秘书.mdb")),
                     QStringLiteral("SELECT 类别 FROM 类别 ORDER BY 编号")),
              QStringList({"工作", "生活", "学习"}));

    // Depends: what the executables link, found by dpkg-shlibdeps, and the
    // SQLite driver that Qt loads as a plug-in.
    const QStringList depends = field(QStringLiteral("Depends")).split(QStringLiteral(", "));
    // Each required package must be an entry of its own, either bare or followed by a space and a
    // version constraint. A plain prefix match would let "libqt6sql6" pass on "libqt6sql6-sqlite".
    for (const char *package : {"libqt6sql6-sqlite", "libqt6widgets6", "libqt6gui6", "libqt6svg6",
                                "libqt6sql6", "libqt6core6", "libsqlite3-0", "libcurl4", "libmdb3",
                                "libwmf-0.2-7", "libemf2svg1", "libstdc++6", "libc6"}) {
        const auto named = [&](const QString &entry) {
            return entry == QLatin1String(package) || entry.startsWith(QLatin1String(package) + u' ');
        };
        EXPECT_TRUE(std::any_of(depends.begin(), depends.end(), named)) << package << " not in "
                                                                       << depends.join(", ").toStdString();
    }
    // Recommends is compared as one whole string. The order of the entries and the alternative
    // between the two input-method frontends are therefore fixed too.
    EXPECT_EQ(field(QStringLiteral("Recommends")),
              QStringLiteral("fonts-noto-cjk, qt6-translations-l10n, fcitx5-frontend-qt6 | ibus"));
}

// Every command starts in the stripped environment with no platform or display set. Answering
// --version and --help must therefore work without one.
TEST_F(UnpackedPackage, EveryCommandAnswersWithoutADisplayAndHasAManualPage)
{
    const QProcessEnvironment environment = userEnvironment(m_dir.filePath(QStringLiteral("home")));
    // A null manualPage marks the program under libexec. That program is checked only for its
    // answers, not for a manual page.
    const struct {
        const char *path;
        const char *version;
        const char *manualPage;
    } commands[] = {
        {"bin/quorvane", "quorvane 0.1\n", "share/man/man1/quorvane.1.gz"},
        {"bin/quorvane-import", "quorvane-import 0.1\n", "share/man/man1/quorvane-import.1.gz"},
        {"bin/quorvane-backup", "quorvane-backup 0.1\n", "share/man/man1/quorvane-backup.1.gz"},
        {"bin/quorvane-export", "quorvane-export 0.1\n", "share/man/man1/quorvane-export.1.gz"},
        {"libexec/quorvane/quorvane", "quorvane 0.1\n", nullptr},
    };
    // SCOPED_TRACE adds the command's path to every failure inside the loop, so a failure names
    // the command it came from.
    for (const auto &command : commands) {
        SCOPED_TRACE(command.path);
        const QString path = installed(QString::fromLatin1(command.path));
        const CommandRun version = run(path, {QStringLiteral("--version")}, environment);
        EXPECT_EQ(version.status, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, QString::fromLatin1(command.version));
        const CommandRun help = run(path, {QStringLiteral("--help")}, environment);
        EXPECT_EQ(help.status, 0) << help.err.toStdString();
        // The usage line must name the command by the full path it was started with, e.g.
        // "<root>/usr/bin/quorvane-import".
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + path)) << help.out.toStdString();
        if (command.manualPage) {
            const CommandRun page = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(QString::fromLatin1(command.manualPage))});
            EXPECT_EQ(page.status, 0);
            const QString name = QFileInfo(path).fileName();
            // The page's title line carries the command name upper-cased, with each hyphen escaped
            // for roff. For example, quorvane-backup must appear as ".TH QUORVANE\-BACKUP".
            EXPECT_TRUE(page.out.contains(QStringLiteral(".TH ") + name.toUpper().replace(u'-', QStringLiteral("\\-"))))
                << page.out.toStdString();
            EXPECT_TRUE(page.out.contains(QStringLiteral("\\fB\\-\\-version\\fR"))) << page.out.toStdString();
        }
    }
    // Answering does not prepare the notes directory.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("home/.local/share/quorvane"))));
}

TEST_F(UnpackedPackage, DesktopEntryAndMetainfoPassTheirValidatorsAndNameWhatIsInstalled)
{
    const QString desktop = installed(QStringLiteral("share/applications/example.quorvane.Quorvane.desktop"));
    const CommandRun entry = run(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(entry.status, 0);
    // Validation must print nothing at all. A hint that leaves the exit status at 0 still fails
    // here.
    EXPECT_EQ(entry.out + entry.err, QString());

    const QString metainfo = installed(QStringLiteral("share/metainfo/example.quorvane.Quorvane.metainfo.xml"));
    const CommandRun appstream = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstream.status, 0) << appstream.out.toStdString();
    // The exit status alone is not relied on. The output must also hold no line marked as an error
    // or a warning.
    EXPECT_FALSE(appstream.out.contains(QStringLiteral("E: "))) << appstream.out.toStdString();
    EXPECT_FALSE(appstream.out.contains(QStringLiteral("W: "))) << appstream.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(contentOf(metainfo))
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">example.quorvane.Quorvane.desktop</launchable>")));

    EXPECT_EQ(desktopValue(desktop, QStringLiteral("Exec")), QStringLiteral("quorvane"));
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/quorvane"))).isExecutable());
    EXPECT_EQ(desktopValue(desktop, QStringLiteral("GenericName[zh_CN]")), QStringLiteral("笔记管理"));
    // The icon file is found through the entry's own Icon value, so a renamed icon or a changed
    // key fails. Loading it into QImage checks that the file can be read as a picture.
    const QString icon = installed(QStringLiteral("share/icons/hicolor/scalable/apps/")
                                   + desktopValue(desktop, QStringLiteral("Icon")) + QStringLiteral(".svg"));
    EXPECT_FALSE(QImage(icon).isNull()) << icon.toStdString();
}

// Debian's own checks of a binary package: no error and no warning, the
// manual pages read by man without a complaint of groff among them.
TEST_F(UnpackedPackage, PassesLintianWithoutErrorsOrWarnings)
{
    // --fail-on error,warning makes lintian exit nonzero on either kind of tag.
    // --no-tag-display-limit keeps repeated tags from being cut from the text shown on failure.
    const CommandRun lintian = run(QStringLiteral("lintian"),
                                   {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                    QStringLiteral("--no-tag-display-limit"), m_deb});
    const QString said = lintian.out + lintian.err;
    EXPECT_EQ(lintian.status, 0) << said.toStdString();
    // Besides the exit status, any line starting with "E: quorvane" or "W: quorvane" fails the
    // test. MultilineOption lets ^ match at the start of every line.
    const QRegularExpression tag(QStringLiteral("^[EW]: quorvane"), QRegularExpression::MultilineOption);
    EXPECT_FALSE(said.contains(tag)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("groff-message"))) << said.toStdString();
}

// On an X display the main window's class is what the desktop entry names as
// StartupWMClass, so that docks and task bars match the two; the window
// carries the program's icon. Xvfb is the display; xwininfo and xprop look at
// the window from outside.
TEST_F(UnpackedPackage, OnADisplayTheWindowClassIsTheDesktopEntrysStartupWMClass)
{
    // -displayfd 1 makes Xvfb pick a free display and write its number to standard output. No
    // fixed display number can then clash with one already in use.
    QProcess display;
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x800x24")});
    // Waiting for that first line also waits for the server to be ready. On a timeout, its error
    // output explains why.
    ASSERT_TRUE(display.waitForReadyRead(30000)) << display.readAllStandardError().toStdString();
    // A line reading "99" becomes the display name ":99".
    const QString name = u':' + QString::fromLatin1(display.readLine().trimmed());

    QProcessEnvironment environment = userEnvironment(m_dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("DISPLAY"), name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(refusedLocalPort()));
    // The program is not waited for here. It keeps running while the loop below looks for its
    // window, and it is killed afterwards.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(installed(QStringLiteral("bin/quorvane")), {});

    QProcessEnvironment onDisplay = QProcessEnvironment::systemEnvironment();
    onDisplay.insert(QStringLiteral("DISPLAY"), name);
    QString window; // the xwininfo line of the main window
    // Polls up to 300 times for a window with the program's title, pausing up to 100 ms between
    // tries. Lines describing a 1x1 window are passed over.
    for (int attempt = 0; attempt < 300 && window.isEmpty(); ++attempt) {
        for (const QString &line : run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, onDisplay).out.split(u'\n'))
            if (line.contains(QStringLiteral("\"Quorvane\": (")) && !line.contains(QStringLiteral("1x1+")))
                window = line.trimmed();
        // waitForFinished(100) is the pause between tries. It returns early if the program has
        // already exited.
        if (window.isEmpty())
            program.waitForFinished(100);
    }
    // The window id is the first field of the xwininfo line. If no window appeared, xprop stays
    // empty, and both checks below fail with the tree line printed.
    const QString xprop = window.isEmpty() ? QString()
        : run(QStringLiteral("xprop"), {QStringLiteral("-id"), window.section(u' ', 0, 0),
                                        QStringLiteral("WM_CLASS"), QStringLiteral("_NET_WM_ICON")}, onDisplay).out;
    // Both processes are stopped before the checks, so the program and the display are gone
    // whatever the outcome.
    program.kill();
    program.waitForFinished();
    display.kill();
    display.waitForFinished();

    const QString desktop = installed(QStringLiteral("share/applications/example.quorvane.Quorvane.desktop"));
    // WM_CLASS holds an instance name and a class name, and the class must equal StartupWMClass.
    // For example, StartupWMClass=X requires the line WM_CLASS(STRING) = "quorvane", "X".
    EXPECT_TRUE(xprop.startsWith(QStringLiteral("WM_CLASS(STRING) = \"quorvane\", \"%1\"\n")
                                     .arg(desktopValue(desktop, QStringLiteral("StartupWMClass")))))
        << window.toStdString() << '\n' << xprop.toStdString();
    // _NET_WM_ICON being present at all shows that the program's icon was set on the window.
    EXPECT_TRUE(xprop.contains(QStringLiteral("_NET_WM_ICON(CARDINAL) = "))) << xprop.left(200).toStdString();
}

// A first start from an unrelated directory places the supplied notes and
// opens the main window with their categories; a note saved there is in the
// file, and a second start shows it and keeps the file. The settings file and
// the banner pictures go to the user's cache, not beside the program.
TEST_F(UnpackedPackage, FirstStartPlacesTheNotesAndASecondStartKeepsWhatTheFirstSaved)
{
    // XDG_DATA_HOME and XDG_CACHE_HOME were removed, so these are the default data and cache
    // locations under the given HOME.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString notes = home + QStringLiteral("/.local/share/quorvane");
    const QString cache = home + QStringLiteral("/.cache/quorvane");

    // The maker's site, reached through a proxy on 127.0.0.1.
    QTemporaryDir settingsDir;
    // The settings file is written first. Its bytes are then served as the download and compared
    // with the copy the program stores.
    const QString settingsFile = settingsDir.filePath(QStringLiteral("SetConfig.ini"));
    const QString picture = makerSiteBaseUrl() + QStringLiteral("banners/top.bmp");
    // Both settings point into makerSiteBaseUrl(): one names the banner picture, the other an
    // offer page.
    accessSetting(settingsFile, settingsWriteMode, QStringLiteral("kovadupath"), QStringLiteral("fname1"), picture);
    accessSetting(settingsFile, settingsWriteMode, QStringLiteral("kovadulink"), QStringLiteral("fname1"),
                  makerSiteBaseUrl() + QStringLiteral("offer"));
    // A 196x48 picture filled with one colour is encoded as BMP in memory. Its bytes can then be
    // compared byte for byte with the cached banner.
    QImage banner(196, 48, QImage::Format_RGB32);
    banner.fill(QColor(40, 120, 200));
    QByteArray bannerBytes;
    QBuffer bannerBuffer(&bannerBytes);
    bannerBuffer.open(QIODevice::WriteOnly);
    banner.save(&bannerBuffer, "BMP");
    LocalHttpServer site;
    // The local server answers the settings download with the settings file's bytes and the
    // picture address with the BMP, both with status 200.
    site.serve((makerSiteBaseUrl() + QStringLiteral("kovadu.rar")).toUtf8(), 200, contentOf(settingsFile));
    site.serve(picture.toUtf8(), 200, bannerBytes);

    QProcessEnvironment environment = userEnvironment(home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With http_proxy set to the local server, requests for the site's addresses reach it as proxy
    // requests instead of going out to the network.
    environment.insert(QStringLiteral("http_proxy"), site.url(""));
    // WINDOW_PROBE is preloaded into the program. It writes what the windows show to report.txt in
    // QUORVANE_PROBE_DIR.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(WINDOW_PROBE));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The runtime directory is made owner-only (mode 0700), the permissions Qt expects of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // Starts the program once and returns the probe's report lines, with empty lines dropped. A
    // non-empty newTitle also gives the probe a title and fixed content for a note; an empty one
    // gives it none.
    const auto start = [&](const QString &name, const QString &workingDirectory, const QString &newTitle) {
        const QString probe = m_dir.filePath(name);
        QDir().mkpath(probe);
        QProcessEnvironment started = environment;
        started.insert(QStringLiteral("QUORVANE_PROBE_DIR"), probe);
        if (!newTitle.isEmpty()) {
            started.insert(QStringLiteral("QUORVANE_PROBE_TITLE"), newTitle);
            started.insert(QStringLiteral("QUORVANE_PROBE_CONTENT"), QStringLiteral("第一次启动时写的内容"));
        }
        const CommandRun program = run(installed(QStringLiteral("bin/quorvane")), {}, started, workingDirectory);
        EXPECT_EQ(program.status, 0) << program.err.toStdString();
        return QString::fromUtf8(contentOf(probe + QStringLiteral("/report.txt"))).split(u'\n', Qt::SkipEmptyParts);
    };
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);

    const QStringList first = start(QStringLiteral("first"), elsewhere, QStringLiteral("第一次启动后保存的笔记"));
    // The first five report lines describe the main window: its title, that it is maximized, its
    // desktop file name, the application name and that an icon is set.
    EXPECT_EQ(first.mid(0, 5), QStringList({"window Quorvane", "maximized 1",
                                            "desktop-file example.quorvane.Quorvane",
                                            "application Quorvane", "icon 1"}));
    const QStringList shown = first.mid(first.indexOf("view shown"), first.indexOf("pressed 新增笔记") - first.indexOf("view shown"));
    EXPECT_TRUE(shown.contains("item 工作") && shown.contains("item 生活") && shown.contains("item 学习"))
        << first.join('\n').toStdString();
    EXPECT_TRUE(shown.contains("label 现共有记录: 0 个")) << first.join('\n').toStdString();
    // After "view saved", the line following category 工作 must be the new note's title, indented
    // beneath it.
    const QStringList saved = first.mid(first.indexOf("view saved"));
    EXPECT_EQ(saved.mid(saved.indexOf("item 工作"), 2), QStringList({"item 工作", "item   第一次启动后保存的笔记"}))
        << first.join('\n').toStdString();
    // No failure was reported; the only box was the close question.
    EXPECT_EQ(first.filter(QStringLiteral("box ")), QStringList{"box 提示|确认退出？"}) << first.join('\n').toStdString();
    // The report must end with the close question answered OK. The program therefore quit through
    // its own confirmation, with status 0.
    EXPECT_EQ(first.last(), QStringLiteral("answered OK"));

    // Exactly one file, the notes database, is in the data directory, with no journal or other
    // file left beside it.
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"秘书.mdb"});
    EXPECT_EQ(rowsOf(notes + QStringLiteral("/秘书.mdb"), QStringLiteral("SELECT 类别 FROM 类别 ORDER BY 编号")),
              QStringList({"工作", "生活", "学习"}));
    EXPECT_EQ(rowsOf(notes + QStringLiteral("/秘书.mdb"), QStringLiteral("SELECT 类别, 标题, 内容 FROM 笔记")),
              QStringList{"工作|第一次启动后保存的笔记|第一次启动时写的内容"});
    // The cache must hold the downloaded settings byte for byte and the banner saved as
    // fname1.bmp.
    EXPECT_EQ(contentOf(cache + QStringLiteral("/SetConfig.ini")), contentOf(settingsFile));
    EXPECT_EQ(contentOf(cache + QStringLiteral("/fname1.bmp")), bannerBytes);
    // Every path in the unpacked tree is checked, so settings or banners written beside the
    // program would fail here.
    for (const QString &file : filesUnder(root()))
        EXPECT_FALSE(file.contains(QStringLiteral("SetConfig")) || file.contains(QStringLiteral("fname")))
            << file.toStdString();

    // The second start runs from / with no note to save. Everything it shows comes from the file
    // the first start left.
    const QStringList second = start(QStringLiteral("second"), QStringLiteral("/"), {});
    // The count label now reads 1 and the note is still listed under 工作. The table still holds the
    // same single row afterwards.
    const QStringList again = second.mid(second.indexOf("view shown"));
    EXPECT_EQ(again.mid(again.indexOf("item 工作"), 2), QStringList({"item 工作", "item   第一次启动后保存的笔记"}))
        << second.join('\n').toStdString();
    EXPECT_TRUE(again.contains("label 现共有记录: 1 个")) << second.join('\n').toStdString();
    EXPECT_EQ(second.filter(QStringLiteral("box ")), QStringList{"box 提示|确认退出？"}) << second.join('\n').toStdString();
    EXPECT_EQ(rowsOf(notes + QStringLiteral("/秘书.mdb"), QStringLiteral("SELECT 类别, 标题, 内容 FROM 笔记")),
              QStringList{"工作|第一次启动后保存的笔记|第一次启动时写的内容"});
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"秘书.mdb"});
}

// The command-line tools, started from an unrelated folder without --file,
// work on the notes file the menu entry's command placed; before it is
// there, or with the notes on a server, they say so and fail.
TEST_F(UnpackedPackage, TheToolsUseTheNotesFileTheLauncherPlaced)
{
    // The notes path is the one the launcher places under HOME. The tools run from an unrelated
    // directory without --file, so they must find that path on their own.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString notes = home + QStringLiteral("/.local/share/quorvane/秘书.mdb");
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QProcessEnvironment environment = userEnvironment(home);
    const auto tool = [&](const QString &name, const QStringList &arguments,
                          const QProcessEnvironment &in) {
        return run(installed(QStringLiteral("bin/") + name), arguments, in, elsewhere);
    };
    const QString exported = m_dir.filePath(QStringLiteral("导出"));

    // Before the first start, both backup subcommands must fail with status 1 and name the missing
    // file by its full path. Neither may go on to report an empty backup list.
    for (const QStringList &arguments : {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("create")}}) {
        const CommandRun missing = tool(QStringLiteral("quorvane-backup"), arguments, environment);
        EXPECT_EQ(missing.status, 1) << missing.out.toStdString();
        EXPECT_TRUE(missing.err.contains(QStringLiteral("找不到笔记文件“%1”").arg(notes))) << missing.err.toStdString();
        EXPECT_FALSE(missing.out.contains(QStringLiteral("还没有备份"))) << missing.out.toStdString();
    }
    const CommandRun notExported = tool(QStringLiteral("quorvane-export"), {exported}, environment);
    EXPECT_EQ(notExported.status, 1);
    EXPECT_TRUE(notExported.err.contains(QStringLiteral("找不到笔记文件“%1”").arg(notes))) << notExported.err.toStdString();

    // With QUORVANE_DATABASE naming a PostgreSQL address, both tools must fail with status 1 and
    // say they only handle notes files.
    QProcessEnvironment onServer = environment;
    onServer.insert(QStringLiteral("QUORVANE_DATABASE"), QStringLiteral("postgresql://anna@db.example/notes"));
    for (const char *name : {"quorvane-backup", "quorvane-export"}) {
        // backup gets "list" and export gets the target directory. Each tool is thus called in its
        // normal form, and only the server setting makes it fail.
        const CommandRun server = tool(QString::fromLatin1(name), {QString::fromLatin1(name) == QLatin1String("quorvane-backup") ? QStringLiteral("list") : exported}, onServer);
        EXPECT_EQ(server.status, 1) << name;
        EXPECT_TRUE(server.err.contains(QStringLiteral("只处理笔记文件"))) << server.err.toStdString();
    }
    // None of the failed runs above may create the export directory.
    EXPECT_FALSE(QFileInfo::exists(exported));

    // The first start from the menu's command, which saves one note.
    QProcessEnvironment started = environment;
    started.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    started.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(refusedLocalPort()));
    started.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(WINDOW_PROBE));
    const QString probe = m_dir.filePath(QStringLiteral("probe"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(probe);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    started.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    started.insert(QStringLiteral("QUORVANE_PROBE_DIR"), probe);
    started.insert(QStringLiteral("QUORVANE_PROBE_TITLE"), QStringLiteral("工具找得到的笔记"));
    started.insert(QStringLiteral("QUORVANE_PROBE_CONTENT"), QStringLiteral("从菜单启动时写的内容"));
    const CommandRun program = run(installed(QStringLiteral("bin/quorvane")), {}, started, elsewhere);
    ASSERT_EQ(program.status, 0) << program.err.toStdString();
    // ASSERT stops the test here if the start left no notes file, since every later check reads
    // it.
    ASSERT_TRUE(QFileInfo::exists(notes));

    // backup create must name the file it used and count the one saved note. list must then start
    // with that same file's name and show the count.
    const CommandRun create = tool(QStringLiteral("quorvane-backup"), {QStringLiteral("create")}, environment);
    EXPECT_EQ(create.status, 0) << create.err.toStdString();
    EXPECT_TRUE(create.out.contains(QStringLiteral("笔记文件：“%1”").arg(notes))) << create.out.toStdString();
    EXPECT_TRUE(create.out.contains(QStringLiteral("笔记 1 行"))) << create.out.toStdString();
    const CommandRun list = tool(QStringLiteral("quorvane-backup"), {QStringLiteral("list")}, environment);
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("“%1”的备份").arg(notes))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("笔记 1"))) << list.out.toStdString();

    // Export writes each note as a Markdown file inside a folder named after its category.
    // Category 工作 with title 工具找得到的笔记 gives 工作/工具找得到的笔记.md.
    const CommandRun exporting = tool(QStringLiteral("quorvane-export"), {exported}, environment);
    EXPECT_EQ(exporting.status, 0) << exporting.err.toStdString();
    EXPECT_TRUE(exporting.out.contains(QStringLiteral("笔记文件：“%1”").arg(notes))) << exporting.out.toStdString();
    EXPECT_EQ(filesUnder(exported), QStringList{"工作/工具找得到的笔记.md"});
    // The working directory stays empty, so no tool wrote a backup, export or other file where it
    // was started.
    EXPECT_TRUE(filesUnder(elsewhere).isEmpty());
}

} // namespace
