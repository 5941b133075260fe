/*
 * The constructor and the destructor both empty the parameter cache, so answers cached in one test
 * cannot reach the next. WriteConfiguration writes the palvorex_connect section header and the
 * given lines with CRLF ends, preceded by a UTF-8 byte-order mark.
 */
#include "config/ConfigFixture.h"

#include "config/ConfigParameters.h"

#include <QDir>
#include <QFile>

TConfigTest::TConfigTest()
{
    ResetParameterCacheForTesting();
}

TConfigTest::~TConfigTest()
{
    ResetParameterCacheForTesting();
}

QString TConfigTest::WriteConfiguration(const QString& folder, const QStringList& lines) const
{
    QByteArray text = "[palvorex_connect]\r\n";
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    const QString path = folder + QStringLiteral("KvrConfigurazione.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A byte-order mark, so the test texts keep their accented letters.
    file.write("\xEF\xBB\xBF" + text);
    return path;
}
