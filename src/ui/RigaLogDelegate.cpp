/*
 * Paints each log row as one top-left-aligned line clipped to its cell, with the row's own
 * selection colours, and gives every row the same fixed height. The last row of the model is drawn
 * in bold.
 */
#include "ui/RigaLogDelegate.h"

#include <QPainter>

TRigaLogDelegate::TRigaLogDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QFont TRigaLogDelegate::RowFont(const QFont& base, const QModelIndex& index)
{
    QFont font = base;
    const QAbstractItemModel* model = index.model();
    // The last row is compared with the row count under the same parent; an empty model has no
    // such row, so nothing turns bold.
    if (model && index.row() == model->rowCount(index.parent()) - 1)
        font.setBold(true);
    return font;
}

void TRigaLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // save and restore keep the pen, font and clip set here from leaking into other cells drawn
    // with the same painter.
    painter->save();
    // The whole cell is filled here, so the style's own item background is not drawn.
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(RowFont(option.font, index));
    painter->setClipRect(option.rect);
    // Text starts one pixel in from the left edge; longer text is cut off by the clip rather than
    // wrapped.
    painter->drawText(option.rect.adjusted(1, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TRigaLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height ignores the text and font: every row is FRowHeight tall, 13 unless SetRowHeight
    // changes it.
    return {option.rect.width(), FRowHeight};
}
