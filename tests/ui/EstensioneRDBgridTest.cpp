/*
 * Checks TEstensioneRDBgrid on a TrDBGrid over a TMemTable: attaching, sorting from title clicks
 * and from SortDataSetOnFields, keeping the current row, cell styles and column layout, and how
 * TMemTableModel shows values. TGrigliaElenco fills a four-field table with the six rows of
 * RigheDiProva and binds a grid to it; Nomi reads the table's names in record order. Ordinati
 * computes the expected order apart from the code under test, by sorting the same rows with
 * std::stable_sort. Trace lines captured by TTraceCapture show which sort path ran.
 */
#include "ui/EstensioneRDBgrid.h"
#include "ui/MemTableModel.h"

#include "base/DateFormat.h"
#include "support/TestEnvironment.h"

#include "UiTestPrinters.h"

#include <QHeaderView>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Names and states mix upper and lower case ("Ok" and "ok"), so only a case-insensitive comparison
// gives the expected orders.
struct TRiga
{
    QString NomeFile;
    QString Stato;
    TDateTime DataNew;
};

// Built on first use: the dates must not depend on the order of static initialisation.
const QList<TRiga>& RigheDiProva()
{
    static const QList<TRiga> rows{
        {QStringLiteral("b.dll"), QStringLiteral("Ok"), EncodeDateTime(2024, 1, 3, 10, 0, 0)},
        {QStringLiteral("A.exe"), QStringLiteral("Nuovo"), EncodeDateTime(2024, 1, 5, 10, 0, 0)},
        {QStringLiteral("c.txt"), QStringLiteral("Aggiornare"),
         EncodeDateTime(2024, 1, 1, 10, 0, 0)},
        {QStringLiteral("B2.bpl"), QStringLiteral("ok"), EncodeDateTime(2024, 1, 4, 10, 0, 0)},
        {QStringLiteral("d.ini"), QStringLiteral("Nuovo"), EncodeDateTime(2024, 1, 2, 10, 0, 0)},
        {QStringLiteral("e.dat"), QStringLiteral("Aggiornare"),
         EncodeDateTime(2024, 1, 6, 10, 0, 0)},
    };
    return rows;
}

struct TGrigliaElenco
{
    explicit TGrigliaElenco(const QString& name = QStringLiteral("gridElenco"))
    {
        // DataOld is defined but never set, so its cells stay null; the model test expects them to
        // show as empty text.
        Table.SetFieldDefs({{QStringLiteral("NomeFile"), TFieldKind::Text, 512},
                            {QStringLiteral("Stato"), TFieldKind::Text, 30},
                            {QStringLiteral("DataNew"), TFieldKind::DateTime, 0},
                            {QStringLiteral("DataOld"), TFieldKind::DateTime, 0}});
        for (const TRiga& riga : RigheDiProva()) {
            Table.Append();
            Table.SetValue(QStringLiteral("NomeFile"), riga.NomeFile);
            Table.SetValue(QStringLiteral("Stato"), riga.Stato);
            Table.SetValue(QStringLiteral("DataNew"), riga.DataNew);
            Table.Post();
        }
        // The name matters: it appears in traces, and "gridricerca" changes what a title click
        // does.
        Grid.setObjectName(name);
        Grid.SetDataSet(&Table);
        Grid.resize(500, 250);
    }

    QStringList Nomi() const
    {
        QStringList names;
        for (int row = 0; row < Table.RecordCount(); ++row)
            names << Table.ValueAt(row, 0).toString();
        return names;
    }

    TMemTable Table;
    TrDBGrid Grid;
};

// The names of Righe in the order a comparison of two rows gives.
template <typename TLess> QStringList Ordinati(TLess less)
{
    // A copy is sorted, so the shared rows keep their listed order for the next caller, and
    // stable_sort keeps rows that compare equal in that order.
    QList<TRiga> rows = RigheDiProva();
    std::stable_sort(rows.begin(), rows.end(), less);
    QStringList names;
    for (const TRiga& row : rows)
        names << row.NomeFile;
    return names;
}

int CompareNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// The first guard attaches and becomes the grid's sorter. A second guard on the same grid and one
// on a plain QTableView are built but stay inactive, and each gets its own trace line.
TEST(EstensioneRDBgrid, AttachesOncePerInHouseGrid)
{
    TGrigliaElenco g;
    TTraceCapture trace;
    auto* first = new TEstensioneRDBgrid(&g.Grid);
    auto* second = new TEstensioneRDBgrid(&g.Grid);
    EXPECT_TRUE(first->Attivo());
    EXPECT_FALSE(second->Attivo());
    EXPECT_EQ(first->objectName(), QStringLiteral("gridElenco_TEstensioneRDBgrid"));
    EXPECT_EQ(g.Grid.Sorter(), first->Sorter_Dataset.get());

    QTableView plain;
    plain.setObjectName(QStringLiteral("tvAltro"));
    const auto* refused = new TEstensioneRDBgrid(&plain);
    EXPECT_FALSE(refused->Attivo());
    EXPECT_EQ(trace.Lines(),
              (QStringList{QStringLiteral("> TEstensioneRDBgrid attivato per gridElenco"),
                           QStringLiteral("> TEstensioneRDBgrid già creato per gridElenco"),
                           QStringLiteral("> TEstensioneRDBgrid si crea solo per TrDBGrid o "
                                          "discendenti. tvAltro")}));
}

TEST(EstensioneRDBgrid, TitleClickSortsOneColumnBothWays)
{
    TGrigliaElenco g;
    new TEstensioneRDBgrid(&g.Grid);
    // The current record is moved to 3 first, so the test can see the sort bring it back to the
    // first row, with the grid following.
    g.Table.SetRecNo(3);
    TTraceCapture trace;
    const int column = g.Grid.MemTableModel()->ColumnOfField(QStringLiteral("NomeFile"));

    // The first click on the column sorts ascending and a second click sorts descending. The
    // ascending names are A.exe, b.dll, B2.bpl, c.txt, d.ini, e.dat, since '.' sorts before '2'.
    g.Grid.ClickTitle(column);
    const QStringList ascending = Ordinati(
        [](const TRiga& a, const TRiga& b) { return CompareNoCase(a.NomeFile, b.NomeFile) < 0; });
    EXPECT_EQ(g.Nomi(), ascending);
    EXPECT_EQ(g.Table.RecNo(), 0);
    EXPECT_EQ(g.Grid.currentIndex().row(), 0);
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("TrDBGridSorter_Dataset.SetSort_CreateIndex - SortString=\"NomeFile\"  "
                       "SortFields=\"NomeFile\"  DescendingFields=\"\"")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("SortOnFields originale - inizio. \"NOMEFILE\"")));
    EXPECT_EQ(g.Grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    g.Grid.ClickTitle(column);
    QStringList descending = ascending;
    // Reversing gives the descending order only because no two names compare equal.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(g.Nomi(), descending);
    EXPECT_TRUE(trace.Contains(QStringLiteral("SortString=\"NomeFile DESC\"")));
    EXPECT_EQ(g.Grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST(EstensioneRDBgrid, MixedDirectionsEqualATwoKeySort)
{
    TGrigliaElenco g;
    new TEstensioneRDBgrid(&g.Grid);
    TTraceCapture trace;
    const int stato = g.Grid.MemTableModel()->ColumnOfField(QStringLiteral("Stato"));
    const int dataNew = g.Grid.MemTableModel()->ColumnOfField(QStringLiteral("DataNew"));
    g.Grid.ClickTitle(stato);
    // Shift-click adds DataNew as a second key, ascending, and the second shift-click turns it
    // descending. That gives Stato ascending then DataNew descending: e.dat, c.txt, A.exe, d.ini,
    // B2.bpl, b.dll.
    g.Grid.ClickTitle(dataNew, Qt::ShiftModifier);
    g.Grid.ClickTitle(dataNew, Qt::ShiftModifier);

    const QStringList expected = Ordinati([](const TRiga& a, const TRiga& b) {
        const int byState = CompareNoCase(a.Stato, b.Stato);
        return byState != 0 ? byState < 0 : a.DataNew > b.DataNew;
    });
    EXPECT_EQ(g.Nomi(), expected);
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("SortOnFields rifatto - inizio. STATO;DATANEW DESC")));
    EXPECT_TRUE(trace.Contains(
        QStringLiteral("SortOnFields: FIndexList.Count=2   AscDescIndexList.Count=2")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("SortOnFields - fine")));
    EXPECT_EQ(g.Grid.SortKeys().size(), 2);
}

TEST(EstensioneRDBgrid, AllDescendingUsesTheTablesOwnSort)
{
    TGrigliaElenco g;
    TTraceCapture trace;
    // Field names and DESC match whatever their case. Both keys descending give B2.bpl, b.dll,
    // A.exe, d.ini, e.dat, c.txt.
    ASSERT_TRUE(SortDataSetOnFields(&g.Table, QStringLiteral("Stato desc;DataNew DESC")));
    const QStringList expected = Ordinati([](const TRiga& a, const TRiga& b) {
        const int byState = CompareNoCase(a.Stato, b.Stato);
        return byState != 0 ? byState > 0 : a.DataNew > b.DataNew;
    });
    EXPECT_EQ(g.Nomi(), expected);
    EXPECT_TRUE(trace.Contains(QStringLiteral("campipuliti=STATO;DATANEW;")));
}

TEST(EstensioneRDBgrid, BadOrEmptyRequestsLeaveTheTableAlone)
{
    TGrigliaElenco g;
    const QStringList before = g.Nomi();
    TTraceCapture trace;
    // Stato exists but Manca does not: the whole request fails and not even the first key is
    // applied, as the unchanged names at the end show.
    EXPECT_FALSE(SortDataSetOnFields(&g.Table, QStringLiteral("Stato;Manca DESC")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("*** SortOnFields: il campo \"MANCA\" non esiste")));
    // Empty requests, requests of separators and blanks only, a null data set and an empty table
    // all count as success and change nothing.
    EXPECT_TRUE(SortDataSetOnFields(&g.Table, QString()));
    EXPECT_TRUE(SortDataSetOnFields(&g.Table, QStringLiteral(" ; ")));
    EXPECT_TRUE(SortDataSetOnFields(nullptr, QStringLiteral("Stato")));
    EXPECT_EQ(g.Nomi(), before);
    TMemTable empty;
    EXPECT_TRUE(SortDataSetOnFields(&empty, QStringLiteral("Stato")));
}

TEST(EstensioneRDBgrid, GridWithoutTitleClicksNeverSorts)
{
    TGrigliaElenco g;
    new TEstensioneRDBgrid(&g.Grid);
    // Clearing the options removes title clicking; the click is then only traced, and no sort key
    // is set.
    g.Grid.SetOptions({});
    const QStringList before = g.Nomi();
    TTraceCapture trace;
    g.Grid.ClickTitle(0);
    EXPECT_EQ(g.Nomi(), before);
    EXPECT_TRUE(g.Grid.SortKeys().isEmpty());
    EXPECT_TRUE(trace.Contains(QStringLiteral("gridElenco: dgTitleClick disattivato")));
    EXPECT_TRUE(trace.Contains(QStringLiteral(
        "...in gridElenco.Options non è indicato dgTitleClick quidni non metto in ordine sul "
        "click del titolo colonna.")));
}

TEST(EstensioneRDBgrid, SearchGridHandsTheClickedColumnToItsHandler)
{
    TGrigliaElenco g(QStringLiteral("gridricerca"));
    auto* extension = new TEstensioneRDBgrid(&g.Grid);
    QList<QPair<int, QString>> clicks;
    // In a grid named gridricerca the click goes to this handler with the column and its field
    // name, and the rows are not reordered. The sorter still records Stato as its current sort
    // string.
    extension->FOnTitleBtnClick = [&](TrDBGrid* grid, int column, const QString& field) {
        EXPECT_EQ(grid, &g.Grid);
        clicks << qMakePair(column, field);
    };
    const QStringList before = g.Nomi();
    g.Grid.ClickTitle(1);
    EXPECT_EQ(clicks, (QList<QPair<int, QString>>{{1, QStringLiteral("Stato")}}));
    EXPECT_EQ(g.Nomi(), before);
    EXPECT_EQ(extension->Sorter_Dataset->SortStringCurrent(), QStringLiteral("Stato"));
}

TEST(EstensioneRDBgrid, GridAndTableFollowEachOthersCurrentRow)
{
    TGrigliaElenco g;
    // No extension is attached here: grid and table keep each other's current row in both
    // directions, and still agree after rows are copied in again.
    g.Table.SetRecNo(2);
    EXPECT_EQ(g.Grid.currentIndex().row(), 2);
    g.Grid.selectRow(4);
    EXPECT_EQ(g.Table.RecNo(), 4);
    g.Table.CopyRowsFrom(g.Table);
    EXPECT_EQ(g.Grid.currentIndex().row(), g.Table.RecNo());
}

TEST(EstensioneRDBgrid, CurrentRowIsFramedInTheHighlightColour)
{
    TGrigliaElenco g;
    new TEstensioneRDBgrid(&g.Grid);
    // With no selection, any highlight colour in the row can come only from the frame drawn around
    // the current row.
    g.Grid.setSelectionMode(QAbstractItemView::NoSelection);
    const QColor highlight(0x20, 0x60, 0xd0);
    QPalette palette = g.Grid.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    g.Grid.setPalette(palette);
    g.Grid.show();
    g.Table.SetRecNo(2);

    const QImage image = g.Grid.viewport()->grab().toImage();
    // The grab is saved beside the build output so the drawn frame can be looked at.
    image.save(QStringLiteral(COVASTRO_BINARY_DIR "/gridElenco-frame.png"));
    // y counts from the top of the cell when it is non-negative and from the bottom when it is
    // negative: -1 is rect.bottom(), -2 the line above it.
    const auto colourAt = [&](int row, int y) {
        const QRect rect = g.Grid.visualRect(g.Grid.model()->index(row, 1));
        return image.pixelColor(rect.center().x(), y < 0 ? rect.bottom() + 1 + y : rect.top() + y);
    };
    // The two outer lines at the top and bottom of the current row carry the highlight. The third
    // line from the top does not, nor do the same lines of rows 1 and 3.
    for (const int y : {0, 1, -1, -2})
        EXPECT_EQ(colourAt(2, y), highlight) << "current row, line " << y;
    EXPECT_NE(colourAt(2, 3), highlight);
    EXPECT_NE(colourAt(1, 0), highlight);
    EXPECT_NE(colourAt(3, -1), highlight);
}

TEST(MemTableModel, ShowsValuesCaptionsAndTheWindowsColours)
{
    // Scoped format settings fix how dates are written, so row 0's DataNew has one exact expected
    // text.
    TScopedFormatSettings italian;
    TGrigliaElenco g;
    TMemTableModel& model = *g.Grid.MemTableModel();
    // The caption is found by field name whatever its case; Stato, with no caption set, shows its
    // field name.
    model.SetCaption(QStringLiteral("nomefile"), QStringLiteral("Nome file"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Nome file"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Stato"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("03/01/2024 10:00:00"));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(TMemTableModel::DisplayText(NullDateTime, TFieldKind::DateTime), QString());

    // Row 1's state is Nuovo, which starts with N, so it gets red; row 0's Ok gets an invalid
    // variant.
    model.SetCellBackground([](const TMemTable& table, int row, int) -> QVariant {
        return table.ValueAt(row, 1).toString().startsWith(QLatin1Char('N'))
                   ? QVariant(QColor(Qt::red))
                   : QVariant();
    });
    EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole), QVariant(QColor(Qt::red)));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());

    g.Table.Append();
    g.Table.SetValue(QStringLiteral("NomeFile"), QStringLiteral("nuovo.dll"));
    g.Table.Post();
    // Appending a seventh row adds a row to the model and makes it current, at index 6.
    EXPECT_EQ(model.rowCount(), RigheDiProva().size() + 1);
    EXPECT_EQ(g.Grid.currentIndex().row(), RigheDiProva().size());
}

TEST(EstensioneRDBgrid, CancelledRecordsAndTheCompanyColourShowInTheirCells)
{
    TMemTable table;
    table.SetFieldDefs({{QStringLiteral("Societa"), TFieldKind::Text, 10},
                        {QStringLiteral("Annullato"), TFieldKind::Text, 1}});
    // Row 0 has Annullato S, row 1 N, row 2 empty. The test expects row 0's Annullato cell to be
    // struck out and row 1's not.
    for (const auto& [societa, annullato] :
         {std::pair{"ACME", "S"}, std::pair{"ALFA", "N"}, std::pair{"ACME", ""}}) {
        table.Append();
        table.SetValue(QStringLiteral("Societa"), QString::fromLatin1(societa));
        table.SetValue(QStringLiteral("Annullato"), QString::fromLatin1(annullato));
        table.Post();
    }
    TrDBGrid grid;
    grid.setObjectName(QStringLiteral("gridSocieta"));
    grid.SetDataSet(&table);
    auto* extension = new TEstensioneRDBgrid(&grid);
    const auto style = [&](int row, int column) {
        QStyleOptionViewItem option;
        extension->ApplyCellStyle(option, grid.model()->index(row, column));
        return option;
    };
    EXPECT_TRUE(style(0, 1).font.strikeOut());
    EXPECT_FALSE(style(1, 1).font.strikeOut());
    EXPECT_FALSE(style(2, 0).font.strikeOut());
    EXPECT_EQ(extension->ContieneCampoAnnullato, csVero);
    EXPECT_EQ(style(0, 0).backgroundBrush.style(), Qt::NoBrush) << "no company set yet";

    // Once Societa and its colour are set, both rows with that Societa get the colour in column 0.
    // The other company's row and the Annullato column get no brush.
    extension->Societa = QStringLiteral("ACME");
    extension->SocietaColore = QColor(Qt::yellow);
    EXPECT_EQ(style(0, 0).backgroundBrush.color(), QColor(Qt::yellow));
    EXPECT_EQ(style(2, 0).backgroundBrush.color(), QColor(Qt::yellow));
    EXPECT_EQ(style(1, 0).backgroundBrush.style(), Qt::NoBrush);
    EXPECT_EQ(style(0, 1).backgroundBrush.style(), Qt::NoBrush);

    TGrigliaElenco elenco;
    // The fixture's table has no Annullato field, so ContieneCampoAnnullato ends csFalso and
    // nothing is struck out.
    auto* plain = new TEstensioneRDBgrid(&elenco.Grid);
    QStyleOptionViewItem option;
    plain->ApplyCellStyle(option, elenco.Grid.model()->index(0, 0));
    EXPECT_FALSE(option.font.strikeOut());
    EXPECT_EQ(plain->ContieneCampoAnnullato, csFalso);
}

TEST(EstensioneRDBgrid, ColumnsAreLaidOutByFieldName)
{
    TGrigliaElenco g;
    // Widths are given in characters and turned into pixels as characters times the width of '0'
    // plus 4: 40 gives 40 × zero + 4.
    const int zero = g.Grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Field names match whatever their case; Manca names no field.
    g.Grid.SetDisplayWidth(QStringLiteral("nomefile"), 40);
    g.Grid.SetDisplayWidth(QStringLiteral("Stato"), 14);
    g.Grid.SetDisplayWidth(QStringLiteral("Manca"), 10);
    g.Grid.SetFieldVisible(QStringLiteral("DataOld"), false);
    EXPECT_EQ(g.Grid.columnWidth(0), 40 * zero + 4);
    EXPECT_EQ(g.Grid.columnWidth(1), 14 * zero + 4);
    EXPECT_TRUE(g.Grid.isColumnHidden(3));
    EXPECT_FALSE(g.Grid.isColumnHidden(2));
}
