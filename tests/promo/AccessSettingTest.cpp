/*
 * Tests accessSetting, which reads or writes one value of an INI-style settings file at the
 * fixture's path. Mode settingsWriteMode writes, and the other modes tried here read. The read
 * helper passes mode 0 and a value that reading must ignore. The write helper requires a write to
 * return an empty string. The cases cover a missing file, hand-scrambled CRLF content with
 * mixed-case names, round trips, characters outside code page 936, the 1023-byte read limit and a
 * write that fails.
 */
#include "tests/promo/SettingsFileFixture.h"

#include "common/Failure.h"
#include "promo/SettingsAccess.h"
#include "promo/SettingsScrambling.h"

namespace {

class AccessSettingTest : public SettingsFileFixture {
protected:
    QString read(const QString &section, const QString &key) const
    {
        // The last argument only matters when writing, so any text does here.
        return accessSetting(path(), 0, section, key, QStringLiteral("ignored"));
    }
    void write(const QString &section, const QString &key, const QString &value) const
    {
        // A successful write returns an empty string.
        EXPECT_EQ(accessSetting(path(), settingsWriteMode, section, key, value), QString());
    }
};

} // namespace

TEST_F(AccessSettingTest, MissingFileReadsEmpty)
{
    EXPECT_EQ(read(QStringLiteral("kovadupath"), QStringLiteral("fname1")), QString());
    // Reading a missing file gives an empty string and does not create the file.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(AccessSettingTest, ReadsAFileWrittenWithTheWindowsProgram)
{
    // Scrambled from 37 by hand: "abc" is 61CDD6, 中 (D6 D0) is D64E.
    ASSERT_EQ(settingsStartValue, 37);
    // The section and key names differ in letter case from the lowercase names read below, and the
    // lines end in CRLF.
    writeFile("[KOVADUPATH]\r\nFName1=61CDD6\r\n[kovadulink]\r\nfname1=D64E\r\n");
    EXPECT_EQ(read(QStringLiteral("kovadupath"), QStringLiteral("fname1")), QStringLiteral("abc"));
    EXPECT_EQ(read(QStringLiteral("kovadulink"), QStringLiteral("fname1")), QStringLiteral("中"));
}

TEST_F(AccessSettingTest, WritesCodePage936BytesScrambled)
{
    ASSERT_EQ(settingsStartValue, 37);
    write(QStringLiteral("kovadulink"), QStringLiteral("fname1"), QStringLiteral("中"));
    // The whole file is one section line and one key line in the names as given, each ending in
    // CRLF.
    EXPECT_EQ(fileContent(), QByteArray("[kovadulink]\r\nfname1=D64E\r\n"));
}

TEST_F(AccessSettingTest, WrittenValuesReadBack)
{
    const QString values[] = {
        QStringLiteral("http://www.quorvane.example/banner/1.gif"),
        QStringLiteral("点击领取神秘大奖！ https://例子.example/?q=笔记&x=1"),
        QString(),
    };
    // Each value overwrites the same key. It is read back with different letter case in section
    // and key, and the empty QString reads back empty.
    for (const QString &value : values) {
        write(QStringLiteral("kovadupath"), QStringLiteral("fname2"), value);
        EXPECT_EQ(read(QStringLiteral("KovaduPath"), QStringLiteral("FNAME2")), value);
    }
}

TEST_F(AccessSettingTest, CharacterOutsideCodePage936BecomesQuestionMark)
{
    // The emoji has no code page 936 form, so only it turns into '?'. The letters around it
    // survive.
    write(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("a😀b"));
    EXPECT_EQ(read(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("a?b"));
}

TEST_F(AccessSettingTest, AnyOtherModeReads)
{
    write(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("stored"));
    const QByteArray before = fileContent();
    // Modes 0, 2 and 255 all read the stored value, ignore "other" and leave the file's bytes
    // unchanged.
    for (const quint8 mode : {quint8(0), quint8(2), quint8(255)})
        EXPECT_EQ(accessSetting(path(), mode, QStringLiteral("s"), QStringLiteral("k"),
                                QStringLiteral("other")),
                  QStringLiteral("stored"));
    EXPECT_EQ(fileContent(), before);
}

TEST_F(AccessSettingTest, LongestReadableValueIs1023Bytes)
{
    // 1100 one-byte 'x' characters are written, but only 1023 of them come back.
    write(QStringLiteral("s"), QStringLiteral("k"), QString(1100, u'x'));
    EXPECT_EQ(read(QStringLiteral("s"), QStringLiteral("k")), QString(1023, u'x'));
}

TEST_F(AccessSettingTest, FailedWriteNamesThePath)
{
    // The parent directory does not exist, so the write cannot succeed.
    const QString target = m_dir.filePath(QStringLiteral("missing/SetConfig.ini"));
    try {
        accessSetting(target, settingsWriteMode, QStringLiteral("s"), QStringLiteral("k"),
                      QStringLiteral("v"));
        ADD_FAILURE() << "the write did not fail";
    } catch (const Failure &failure) {
        // The thrown Failure names the exact path it could not write.
        EXPECT_EQ(failure.message(), QStringLiteral("Unable to write to ") + target);
    }
}
