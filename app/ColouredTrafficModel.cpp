/*
 * Answers the foreground role from the source's own colour role and passes other roles through as
 * they are.
 */
#include "app/ColouredTrafficModel.h"

#include "record/TrafficModel.h"

#include <QBrush>
#include <QColor>

ColouredTrafficModel::ColouredTrafficModel(QAbstractItemModel* source)
    : QIdentityProxyModel(source)
{
    setSourceModel(source);
}

QVariant ColouredTrafficModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::ForegroundRole)
        return QIdentityProxyModel::data(index, role);
    const QVariant colour = QIdentityProxyModel::data(index, TrafficModel::ColourRole);
    // An invalid QVariant leaves the view to paint the line in its default colour.
    if (!colour.isValid())
        return QVariant();
    return QBrush(QColor::fromRgba(colour.toUInt()));
}
