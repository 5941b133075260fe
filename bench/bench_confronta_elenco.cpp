// ConfrontaElenco over 100,000 manifest lines and installed files, beside a baseline that only
// reads the same files' last-write times.
#include "base/DateFormat.h"
#include "base/DebugTrace.h"
#include "update/UpdateManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

// The 100,000 files are grouped 1000 to a folder, so the fixture holds 100 folders, d0 to d99.
constexpr int FileCount = 100000;
constexpr int FilesPerFolder = 1000;

// Builds the server folder of empty files and the manifest lines that describe them once. Paths
// keeps every file's name already encoded, so the baseline's timed loop does no string conversion.
struct TFixture
{
    QTemporaryDir Dir;
    QString ServerDir;
    QStringList Lines;
    std::vector<QByteArray> Paths;

    TFixture()
    {
        ServerDir = Dir.path() + QLatin1Char('/');
        // The lines open with a date and title line ahead of the per-file entries.
        Lines << QStringLiteral("20240115\t- Aggiornamenti Palvorex -");
        for (int i = 0; i < FileCount; ++i) {
            // The folder index is i / 1000: for example, i = 2345 gives d2/f2345.dll on disk.
            const QString folder = QStringLiteral("d%1").arg(i / FilesPerFolder);
            const QString name = folder + QStringLiteral("/f%1.dll").arg(i);
            // A folder is created once, at the first file of each group of 1000.
            if (i % FilesPerFolder == 0)
                QDir().mkpath(ServerDir + folder);
            QFile file(ServerDir + name);
            // Opening for writing only creates an empty file; a failure aborts, since the
            // comparison would then meet missing files.
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create the bench files");
            Paths.push_back(QFile::encodeName(ServerDir + name));
            // A third of the files are newer on the server.
            Lines << folder +
                         QStringLiteral("\\f%1.dll\t%2\t120000\t0123456789ABCDEF0123456789ABCDEF")
                             .arg(i)
                             .arg(i % 3 == 0 ? QStringLiteral("20990101")
                                             : QStringLiteral("20000101"));
        }
    }
};

// A function-local static, so the 100,000 files are built on the first call, outside any timed
// loop, and both benchmarks share them.
TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_BaselineStatEveryFile(benchmark::State& state)
{
    const auto& paths = Fixture().Paths;
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QByteArray& path : paths) {
            struct stat info
            {
            };
            // Files that fail to stat are skipped; the sum of times goes to DoNotOptimize so the
            // loop cannot be dropped.
            if (::stat(path.constData(), &info) == 0)
                sum += info.st_mtim.tv_sec;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}

void BM_ConfrontaElenco(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    SetTraceSink([](const QString&) {}); // the trace's cost is the debugger's, not ours
    // One table serves every iteration.
    TMemTable table;
    for (auto _ : state) {
        const TComparisonResult result = ConfrontaElenco(fixture.Lines, fixture.ServerDir, table);
        benchmark::DoNotOptimize(result.DaAggiornare);
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
    // An empty sink is set after the loop, so the trace is silenced only while this benchmark
    // runs.
    SetTraceSink({});
}

} // namespace

BENCHMARK(BM_BaselineStatEveryFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConfrontaElenco)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
