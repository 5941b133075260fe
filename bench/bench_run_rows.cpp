// The run's bookkeeping per row (take the rows, follow each in the list, mark it done) over
// 10,000 and 100,000 rows, beside the same bookkeeping with the list scanned for every name
// (TMemTable::Locate), as runs did before: the first must cost the same per row at any size.
#include "base/DebugTrace.h"
#include "base/MemTable.h"
#include "update/RunRows.h"
#include "update/UpdateRow.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void FillList(TMemTable& list, int rows)
{
    list.SetFieldDefs(UpdateRowFieldDefs());
    list.DisableControls();
    for (int i = 0; i < rows; ++i) {
        list.Append();
        list.SetValue(UpdateRow::NomeFile, QStringLiteral("d%1\\f%2.dll").arg(i / 1000).arg(i));
        list.SetValue(UpdateRow::Stato, UpdateState::Aggiornare);
        list.SetValue(UpdateRow::DataNew, 45000.5);
        list.SetValue(UpdateRow::MD5New, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        list.Post();
    }
    list.EnableControls();
}

void BM_RunRowsByName(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TMemTable list;
        FillList(list, rows);
        TRunRows runRows(list);
        state.ResumeTiming();
        runRows.TakeAll();
        for (; !runRows.Eof(); runRows.Next()) {
            runRows.FollowInList(runRows.Current().Name);
            if (runRows.IsCurrentToFetch())
                runRows.MarkCurrentDone();
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The former way: the grid follows and the mark finds its row each by a scan of the list.
void BM_BaselineScanPerRow(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TMemTable list;
        FillList(list, rows);
        TMemTable clone;
        state.ResumeTiming();
        clone.CopyStructureFrom(list);
        clone.CopyRowsFrom(list);
        for (clone.First(); !clone.Eof(); clone.Next()) {
            const QString name = clone.Text(UpdateRow::NomeFile);
            list.Locate(UpdateRow::NomeFile, name);
            if (list.Locate(UpdateRow::NomeFile, name)) {
                list.Edit();
                list.SetValue(UpdateRow::Stato,
                              list.Text(UpdateRow::Stato) + UpdateState::FattoSuffix);
                list.Post();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(BM_RunRowsByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineScanPerRow)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetTraceSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
