/*
 * Each fixture here installs a process-wide override in its constructor (a clock, format settings,
 * environment variables, TZ, a trace sink, the message language) and clears or restores it in its
 * destructor. A fixture must therefore live exactly as long as the test code that relies on it.
 * TTestFolder wraps a temporary directory and reports file failures as non-fatal gtest
 * expectations. TScopedLanguage builds on TScopedEnvironment for LANGUAGE and resets LC_MESSAGES
 * at both ends of its scope.
 */
#include "support/TestEnvironment.h"

#include "base/DebugTrace.h"
#include "base/Translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

TTestFolder::TTestFolder()
{
    // A failed temporary directory is only recorded as a non-fatal failure; construction still
    // goes on.
    EXPECT_TRUE(FDir.isValid());
}

QString TTestFolder::FilePath(const QString& relative) const
{
    return FDir.path() + QLatin1Char('/') + relative;
}

QString TTestFolder::WriteFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = FilePath(relative);
    // Creates missing parent folders, so relative may name a nested path such as "a/b/c.txt".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT rather than ASSERT: when writing fails, the test continues and the path is still
    // returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

TScopedClock::TScopedClock(TDateTime now) : FNow(std::make_shared<TDateTime>(now))
{
    // The clock lambda holds its own share of FNow, so Set and Advance change what the installed
    // clock answers without installing it again.
    SetClockForTesting([value = FNow] { return *value; });
}

TScopedClock::~TScopedClock()
{
    // Installs an empty function rather than a saved one, so a clock set by an enclosing scope is
    // not put back.
    SetClockForTesting({});
}

TScopedFormatSettings::TScopedFormatSettings(const TFormatSettings& settings)
    : FSaved(FormatSettings())
{
    SetFormatSettings(settings);
}

TScopedFormatSettings::~TScopedFormatSettings()
{
    SetFormatSettings(FSaved);
}

TScopedEnvironment::~TScopedEnvironment()
{
    // Restores in reverse order of saving: if one variable was set twice, the value from before
    // the first Set is applied last and wins.
    for (auto it = FSaved.crbegin(); it != FSaved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void TScopedEnvironment::Save(const char* name)
{
    // An unset variable is kept as an empty optional, apart from a set-but-empty one, so the
    // destructor removes it instead of setting it to empty text.
    std::optional<QByteArray> saved;
    if (qEnvironmentVariableIsSet(name))
        saved = qgetenv(name);
    FSaved.append({QByteArray(name), saved});
}

void TScopedEnvironment::Set(const char* name, const std::optional<QString>& value)
{
    // Saving comes before the change, so the value from before the scope is what gets recorded.
    Save(name);
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

void TScopedEnvironment::Set(const char* name, const QByteArray& value)
{
    Save(name);
    qputenv(name, value);
}

TScopedTimeZone::TScopedTimeZone(const char* zone)
{
    if (qEnvironmentVariableIsSet("TZ"))
        FSaved = qgetenv("TZ");
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again; without it, local-time conversions keep the old
    // zone.
    tzset();
}

TScopedTimeZone::~TScopedTimeZone()
{
    if (FSaved)
        qputenv("TZ", *FSaved);
    else
        qunsetenv("TZ");
    tzset();
}

TTraceCapture::TTraceCapture()
{
    // Appends under FLock, which Lines also takes, so a line sent while a test reads the list does
    // not race with it.
    SetTraceSink([this](const QString& line) {
        const std::lock_guard<std::mutex> guard(FLock);
        FLines << line;
    });
}

TTraceCapture::~TTraceCapture()
{
    // The sink is cleared before FLines and FLock are destroyed, so the lambda that captures this
    // is no longer reachable.
    SetTraceSink({});
}

QStringList TTraceCapture::Lines() const
{
    const std::lock_guard<std::mutex> guard(FLock);
    return FLines;
}

bool TTraceCapture::Contains(const QString& fragment) const
{
    // Matches on the copy that Lines returns, so the lock is not held during the search.
    const QStringList lines = Lines();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return line.contains(fragment); });
}

void UseTheProgramsOwnTexts()
{
    // Removes LANGUAGE so that it cannot select a catalogue.
    qunsetenv("LANGUAGE");
    // gettext translates nothing under "C".
    std::setlocale(LC_MESSAGES, "C");
}

TScopedLanguage::TScopedLanguage(const std::optional<QString>& language)
{
    // LANGUAGE is set first, so the translation set-up below sees the new value.
    FEnvironment.Set("LANGUAGE", language);
    std::setlocale(LC_MESSAGES, "C");
    InitTranslations(QStringLiteral(COVASTRO_BUILD_LOCALE_DIR));
}

TScopedLanguage::~TScopedLanguage()
{
    // LANGUAGE itself is restored afterwards by FEnvironment's destructor, which runs after this
    // body.
    std::setlocale(LC_MESSAGES, "C");
}
