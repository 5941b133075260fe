// The recursive search and the old-file cleanup on a 100,000-file tree, each beside find(1)
// doing the same work on the same tree in the same run; the closing lines give the ratios.
#include "base/DebugTrace.h"
#include "files/EliminaFileVecchi.h"
#include "files/FindFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int TopFolders = 10;
constexpr int SubFolders = 10;
constexpr int FilesPerFolder = 1000; // 10 x 10 x 1000 = 100,000 files

void BuildTree(const QString& root)
{
    for (int top = 0; top < TopFolders; ++top)
        for (int sub = 0; sub < SubFolders; ++sub) {
            const QString folder = QStringLiteral("%1/t%2/s%3/").arg(root).arg(top).arg(sub);
            QDir().mkpath(folder);
            for (int n = 0; n < FilesPerFolder; ++n)
                QFile(folder + QStringLiteral("file %1.dat").arg(n)).open(QIODevice::WriteOnly);
        }
}

QString SharedTree()
{
    static QTemporaryDir dir;
    static const bool built = (BuildTree(dir.path()), true);
    Q_UNUSED(built)
    return dir.path();
}

// Runs a command and reads its whole output, as our own search fills its list.
qint64 CountOutputLines(const QString& command)
{
    FILE* pipe = ::popen(command.toLocal8Bit().constData(), "r");
    if (!pipe)
        return -1;
    char buffer[65536];
    qint64 lines = 0;
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        for (size_t i = 0; i < got; ++i)
            lines += buffer[i] == '\n';
    ::pclose(pipe);
    return lines;
}

double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time swings with the other work on a shared machine; processor time (user + system, of
// this process for our code, of the children for find) does much less, so both are reported.
class TCpuMeter
{
public:
    explicit TCpuMeter(bool children) : FWho(children ? RUSAGE_CHILDREN : RUSAGE_SELF) {}
    template <typename Work> void Measure(Work work)
    {
        const double before = CpuSeconds(FWho);
        work();
        FTotal += CpuSeconds(FWho) - before;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["cpu_ms"] =
            benchmark::Counter(FTotal * 1000, benchmark::Counter::kAvgIterations);
    }

private:
    int FWho;
    double FTotal = 0;
};

QString Quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

void SearchWithTFindFile(benchmark::State& state)
{
    const QString root = SharedTree();
    TCpuMeter cpu(false);
    for (auto _ : state)
        cpu.Measure([&] {
            TFindFile find;
            find.PathFileMask = root + QStringLiteral("/*.*");
            find.InSubFolders = true;
            state.counters["files"] = double(find.SearchForFiles().size());
        });
    cpu.Report(state);
}

void SearchWithFind(benchmark::State& state)
{
    const QString command = QStringLiteral("find %1 -type f").arg(Quoted(SharedTree()));
    TCpuMeter cpu(true);
    for (auto _ : state)
        cpu.Measure([&] { state.counters["files"] = double(CountOutputLines(command)); });
    cpu.Report(state);
}

// Nothing is old enough, so every file is listed and dated and nothing goes.
void DateWithEliminaFileVecchi(benchmark::State& state)
{
    const QString root = SharedTree();
    TCpuMeter cpu(false);
    for (auto _ : state)
        cpu.Measure([&] {
            benchmark::DoNotOptimize(EliminaFileVecchi(root, QString(), true, 100000, true, -1));
        });
    cpu.Report(state);
}

void DateWithFind(benchmark::State& state)
{
    const QString command = QStringLiteral("find %1 -mtime +100000").arg(Quoted(SharedTree()));
    TCpuMeter cpu(true);
    for (auto _ : state)
        cpu.Measure([&] { benchmark::DoNotOptimize(CountOutputLines(command)); });
    cpu.Report(state);
}

// Everything is old: every file and folder goes. A fresh tree per round, built untimed.
template <typename Remove> void RemoveAll(benchmark::State& state, bool inChildren, Remove remove)
{
    TCpuMeter cpu(inChildren);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        BuildTree(dir.path());
        state.ResumeTiming();
        cpu.Measure([&] { remove(dir.path()); });
        state.PauseTiming();
        if (!QDir(dir.path()).isEmpty())
            state.SkipWithError("the tree was not emptied");
        state.ResumeTiming();
    }
    cpu.Report(state);
}

void DeleteWithEliminaFileVecchi(benchmark::State& state)
{
    RemoveAll(state, false,
              [](const QString& root) { EliminaFileVecchi(root, QString(), true, -1, true, -1); });
}

void DeleteWithFind(benchmark::State& state)
{
    RemoveAll(state, true, [](const QString& root) {
        CountOutputLines(QStringLiteral("find %1 -mindepth 1 -delete").arg(Quoted(root)));
    });
}

BENCHMARK(SearchWithTFindFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(SearchWithFind)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DateWithEliminaFileVecchi)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DateWithFind)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DeleteWithEliminaFileVecchi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteWithFind)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints, after the usual table, each of our runs as a multiple of find's.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so a saved report stays plain text.
    TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            FTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto cpu = run.counters.find("cpu_ms");
            if (cpu != run.counters.end())
                FCpu[run.benchmark_name()] = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"SearchWithTFindFile", "SearchWithFind"},
            {"DateWithEliminaFileVecchi", "DateWithFind"},
            {"DeleteWithEliminaFileVecchi", "DeleteWithFind"},
        };
        for (const auto& [ours, theirs] : pairs) {
            if (Ratio(FTimes, ours, theirs) == 0) // one side was filtered out
                continue;
            std::cout << ours << " / " << theirs << ": wall " << Ratio(FTimes, ours, theirs)
                      << ", processor " << Ratio(FCpu, ours, theirs) << "\n";
        }
    }

private:
    using TFigures = std::map<std::string, double>;
    static double Find(const TFigures& figures, const std::string& prefix)
    {
        for (const auto& [name, value] : figures)
            if (name.rfind(prefix + "/", 0) == 0 || name == prefix)
                return value;
        return 0;
    }
    static double Ratio(const TFigures& figures, const char* ours, const char* theirs)
    {
        const double b = Find(figures, theirs);
        return b > 0 ? Find(figures, ours) / b : 0;
    }
    TFigures FTimes;
    TFigures FCpu;
};

} // namespace

int main(int argc, char** argv)
{
    SetTraceSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
