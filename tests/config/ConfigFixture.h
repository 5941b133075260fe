// A program folder, home and environment of its own for each configuration test.
#pragma once

#include "platform/ProgramFolderFixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The program folder of TProgramFolderTest, with the parameter cache empty at the start and
// the end of each test.
class TConfigTest : public TProgramFolderTest
{
protected:
    TConfigTest();
    ~TConfigTest() override;

    // Writes KvrConfigurazione.ini with the given lines of section palvorex_connect.
    QString WriteConfiguration(const QString& folder, const QStringList& lines) const;
};
