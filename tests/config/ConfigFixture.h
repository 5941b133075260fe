// A program folder, home and environment of its own for each configuration test.
#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

// The program runs from <folder>/bin/covastro; HOME and the XDG folders point into the test
// folder; the parameter cache starts empty; the clock, locale and trace are fixed.
class TConfigTest : public ::testing::Test
{
protected:
    TConfigTest();
    ~TConfigTest() override;

    QString ProgramFolder() const { return Folder.FilePath(QStringLiteral("bin/")); }
    // Writes KvrConfigurazione.ini with the given lines of section palvorex_connect.
    QString WriteConfiguration(const QString& folder, const QStringList& lines) const;
    // The test folder's path for relative, with a trailing "/", created.
    QString MakeFolder(const QString& relative) const;

    TTestFolder Folder;
    TScopedEnvironment Environment;
    TScopedFormatSettings Settings;
    TScopedClock Clock;
    TTraceCapture Trace;
};
