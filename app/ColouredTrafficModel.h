#pragma once

#include <QIdentityProxyModel>

// The record's rows as the traffic view shows them: the same rows and roles, and each line's
// colour also as the QBrush item views paint with (Qt::ForegroundRole). Row for row the record's
// model, so a row number means the same line in both.
class ColouredTrafficModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    // Shows source, and goes with it.
    explicit ColouredTrafficModel(QAbstractItemModel* source);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
