// A program folder, home and environment of its own for each test of the machine's facts.
#pragma once

#include "support/TestEnvironment.h"

#include <QString>

#include <gtest/gtest.h>

// The program runs from <folder>/bin/covastro; HOME and the XDG folders point into the test
// folder; the Windows names the environment may carry are unset; the clock, locale and trace
// are fixed.
class TProgramFolderTest : public ::testing::Test
{
protected:
    TProgramFolderTest();
    ~TProgramFolderTest() override;

    QString ProgramFolder() const { return Folder.FilePath(QStringLiteral("bin/")); }
    // The test folder's path for relative, with a trailing "/", created.
    QString MakeFolder(const QString& relative) const;

    TTestFolder Folder;
    TScopedEnvironment Environment;
    TScopedFormatSettings Settings;
    TScopedClock Clock;
    TTraceCapture Trace;
};
