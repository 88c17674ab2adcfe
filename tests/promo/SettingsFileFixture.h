#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A settings file in a fresh temporary directory, written and read back
// as raw bytes.
class SettingsFileFixture : public testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("SetConfig.ini")) const { return m_dir.filePath(name); }
    void writeFile(const QByteArray &content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray fileContent() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};
