#pragma once

#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of the built quorvane-import.
struct ImportRun {
    int status = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

ImportRun runImport(const QStringList &arguments, const QString &workingDirectory,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The Windows edition's notes file that the tests import.
QString legacySmallFixture();

QByteArray contentsOf(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
// The names in `dir`, hidden ones included, sorted.
QStringList filesIn(const QString &dir);
