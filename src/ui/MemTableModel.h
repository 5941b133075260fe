// Shows the rows of an in-memory table in a Qt view, following the table's changes.
#pragma once

#include "base/MemTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <functional>

class TMemTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TMemTableModel(TMemTable* table, QObject* parent = nullptr);

    TMemTable* Table() const { return FTable; }
    QString FieldName(int column) const;
    int ColumnOfField(const QString& field) const;

    // The column title; the field name when none is set.
    void SetCaption(const QString& field, const QString& caption);

    // The window's colours for cells: an invalid answer leaves the view's own background.
    using TCellBackground = std::function<QVariant(const TMemTable& table, int row, int column)>;
    void SetCellBackground(TCellBackground provider) { FCellBackground = std::move(provider); }

    // How a text field's values read on screen, for stored values that are keys (states).
    using TCellText = std::function<QString(const QString& value)>;
    void SetCellText(const QString& field, TCellText text);

    // Empty for null values and for the "no date" values 0 and 2.75.
    static QString DisplayText(const QVariant& value, TFieldKind kind);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Reset();
    void RowInserted(int row);
    void RowChanged(int row);

    QPointer<TMemTable> FTable;
    QHash<QString, QString> FCaptions; // by field name in lower case
    TCellBackground FCellBackground;
    QHash<QString, TCellText> FCellTexts; // by field name in lower case
};
