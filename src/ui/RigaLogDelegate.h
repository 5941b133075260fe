// Draws the rows of the on-window log: one clipped line each, the newest in bold.
#pragma once

#include <QStyledItemDelegate>

class TRigaLogDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TRigaLogDelegate(QObject* parent = nullptr);

    void SetRowHeight(int height) { FRowHeight = height; }
    int RowHeight() const { return FRowHeight; }

    // The font a row is written in: bold for the last row of its model.
    static QFont RowFont(const QFont& base, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int FRowHeight = 13;
};
