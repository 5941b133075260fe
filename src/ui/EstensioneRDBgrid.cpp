/*
 * Hooks a TrDBGrid as its child. An item delegate strikes out cancelled records, colours the
 * matching Societa cells and frames the current row. The grid's TitleClick signal feeds the
 * clicked column into a dataset sorter that the extension owns and installs in the grid. Cell
 * styling goes through ApplyCellStyle, which the delegate calls for every cell it styles.
 */
#include "ui/EstensioneRDBgrid.h"

#include "base/DebugTrace.h"
#include "base/MemTable.h"

#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

const QLatin1String NomeClasse("TEstensioneRDBgrid");

QString Traccia(const QString& text)
{
    return QStringLiteral("> ") + NomeClasse + text;
}

// Frames the current row with two lines at its top and two at its bottom.
class TRowFocusDelegate : public QStyledItemDelegate
{
public:
    TRowFocusDelegate(TEstensioneRDBgrid* extension, QTableView* grid)
        : QStyledItemDelegate(extension), FExtension(extension), FGrid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Dropping the focus state removes the per-cell focus rectangle; the row lines drawn
        // afterwards, on the original rect, take its place.
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        // Only the row is compared, so every cell of the current row gets lines and together they
        // frame the whole row.
        if (FExtension->DisegnaRigheBluRecordCorrente && FGrid &&
            index.row() == FGrid->currentIndex().row())
            DrawFocusLines(painter, option.rect);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // May switch on strike-out and set the background brush before the base class paints.
        FExtension->ApplyCellStyle(*option, index);
    }

private:
    void DrawFocusLines(QPainter* painter, const QRect& rect) const
    {
        painter->save();
        painter->setPen(FGrid->palette().color(QPalette::Active, QPalette::Highlight));
        // Two one-pixel lines at each edge, e.g. a rect from y 20 to 39 gets lines at 39, 38, 20
        // and 21.
        for (const int y : {rect.bottom(), rect.bottom() - 1, rect.top(), rect.top() + 1})
            painter->drawLine(rect.left(), y, rect.right(), y);
        painter->restore();
    }

    TEstensioneRDBgrid* FExtension;
    QPointer<QTableView> FGrid;
};

} // namespace

TEstensioneRDBgrid::TEstensioneRDBgrid(QTableView* aGrid) : QObject(aGrid)
{
    const QString name = NomePer(aGrid);
    // On a duplicate or a non-TrDBGrid the object stays unnamed and Griglia stays null, so
    // Attivo() answers false.
    if (aGrid->findChild<TEstensioneRDBgrid*>(name, Qt::FindDirectChildrenOnly)) {
        DebugTrace(Traccia(QStringLiteral(" già creato per ")) + aGrid->objectName());
        return;
    }
    auto* grid = qobject_cast<TrDBGrid*>(aGrid);
    if (grid == nullptr) {
        DebugTrace(Traccia(QStringLiteral(" si crea solo per TrDBGrid o discendenti. ")) +
                   aGrid->objectName());
        return;
    }
    setObjectName(name);
    Attach(grid);
    DebugTrace(Traccia(QStringLiteral(" attivato per ")) + grid->objectName());
}

TEstensioneRDBgrid::~TEstensioneRDBgrid()
{
    // The sorter is cleared only while the grid still holds ours; the unique_ptr destroys it right
    // after this body, so the grid must not keep pointing to it.
    if (Griglia && Griglia->Sorter() == Sorter_Dataset.get())
        Griglia->SetSorter(nullptr);
}

QString TEstensioneRDBgrid::NomePer(const QTableView* grid)
{
    return grid->objectName() + QStringLiteral("_TEstensioneRDBgrid");
}

void TEstensioneRDBgrid::Attach(TrDBGrid* grid)
{
    Griglia = grid;
    // The delegate is parented to the extension, so it goes away together with it.
    grid->setItemDelegate(new TRowFocusDelegate(this, grid));
    connect(grid, &TrDBGrid::TitleClick, this, &TEstensioneRDBgrid::GrigliaOnTitleClick);
    Sorter_Dataset = std::make_unique<TrDBGridSorter_Dataset>(grid);
    grid->SetSorter(Sorter_Dataset.get());
}

void TEstensioneRDBgrid::GrigliaOnTitleClick(int column)
{
    DebugTrace(Traccia(QStringLiteral(".GrigliaOnTitleClick...")));
    // With dgTitleClick off, the sorter's last clicked column is left untouched.
    if (!Griglia->Options().testFlag(dgTitleClick)) {
        DebugTrace(Griglia->objectName() + QStringLiteral(": dgTitleClick disattivato"));
        return;
    }
    // Reset before the handler check, so without a handler the sorter sees column 0 and an empty
    // field.
    Sorter_Dataset->Clicked_ColumnIndex = 0;
    Sorter_Dataset->Clicked_ColumnField.clear();
    if (!FOnTitleBtnClick)
        return;
    const QString field = Griglia->FieldOfColumn(column);
    DebugTrace(Traccia(QStringLiteral(".GrigliaOnTitleClick ")) + Griglia->objectName() +
               QStringLiteral(" Column.Index=") + QString::number(column) +
               QStringLiteral(" Column.FieldName=") + field);
    Sorter_Dataset->Clicked_ColumnIndex = column;
    Sorter_Dataset->Clicked_ColumnField = field;
    // The handler is copied into the sorter on every click, so a later change to FOnTitleBtnClick
    // reaches it at the next click.
    Sorter_Dataset->FOnTitleBtnClick = FOnTitleBtnClick;
}

bool TEstensioneRDBgrid::IsAnnullato(int row)
{
    const TMemTable* table = Griglia->DataSet();
    if (table == nullptr)
        return false;
    // The field lookup runs once, on the first call that finds a dataset, and its result is kept
    // for all later rows.
    if (ContieneCampoAnnullato == csNondefinito) {
        fldAnnullato = table->FieldIndex(QStringLiteral("Annullato"));
        ContieneCampoAnnullato = fldAnnullato >= 0 ? csVero : csFalso;
    }
    // Only the exact text "S" counts; "s" or "Si" do not.
    return ContieneCampoAnnullato == csVero &&
           table->ValueAt(row, fldAnnullato).toString() == QLatin1String("S");
}

void TEstensioneRDBgrid::ApplyCellStyle(QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!Griglia || !index.isValid())
        return;
    if (IsAnnullato(index.row()))
        option.font.setStrikeOut(true);
    // The colouring needs both a non-empty Societa and a valid colour.
    if (Societa.isEmpty() || !SocietaColore.isValid())
        return;
    // The field name is matched without regard to case, but the cell's displayed text must equal
    // Societa exactly.
    const bool societaField = Griglia->FieldOfColumn(index.column())
                                  .compare(QLatin1String("Societa"), Qt::CaseInsensitive) == 0;
    if (societaField && index.data(Qt::DisplayRole).toString() == Societa)
        option.backgroundBrush = SocietaColore;
}
