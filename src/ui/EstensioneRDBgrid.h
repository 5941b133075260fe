// Gives a data grid the in-house behaviour: framed current row and title-click sorting.
#pragma once

#include "ui/RDBGridSorterDataset.h"

#include <QColor>
#include <QObject>

#include <memory>

class QModelIndex;
class QStyleOptionViewItem;
class QTableView;

enum TCheckStatus
{
    csVero,
    csFalso,
    csNondefinito,
};

class TEstensioneRDBgrid : public QObject
{
    Q_OBJECT

public:
    // Owned by the grid. Attaches only to an in-house grid that has no extension yet.
    explicit TEstensioneRDBgrid(QTableView* aGrid);
    ~TEstensioneRDBgrid() override;

    static QString NomePer(const QTableView* grid);
    bool Attivo() const { return Griglia != nullptr; }

    // The title-click handler of the grid (connected to TrDBGrid::TitleClick).
    void GrigliaOnTitleClick(int column);

    // A record whose "Annullato" holds "S" is struck out; a "Societa" cell equal to Societa
    // takes SocietaColore as background.
    void ApplyCellStyle(QStyleOptionViewItem& option, const QModelIndex& index);

    TrDBGrid* Griglia = nullptr;
    TTitleBtnClick FOnTitleBtnClick;
    TCheckStatus ContieneCampoAnnullato = csNondefinito;
    int fldAnnullato = -1;
    std::unique_ptr<TrDBGridSorter_Dataset> Sorter_Dataset;
    QString Societa;
    QColor SocietaColore;
    bool DisegnaRigheBluRecordCorrente = true;

private:
    void Attach(TrDBGrid* grid);
    bool IsAnnullato(int row);
};
