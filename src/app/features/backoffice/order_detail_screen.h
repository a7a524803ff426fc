#pragma once

#include "ordering/order_log_record.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One order or order log in full, as the list handed it over: summary, items with their options,
// totals and the transaction history. It fetches nothing and changes nothing.
class OrderDetailScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // An OrderLogRecord.
    Q_PROPERTY(QVariant order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY orderChanged)
    // {"label", "value"} each.
    Q_PROPERTY(QVariantList detailLines READ detailLines NOTIFY orderChanged)
    // {"name", "options" (texts), "quantity", "price"} each.
    Q_PROPERTY(QVariantList items READ items NOTIFY orderChanged)
    // {"label", "value", "bold", "saving"} each.
    Q_PROPERTY(QVariantList summaryLines READ summaryLines NOTIFY orderChanged)
    // {"title", "details", "time"} each; elements that are no objects are left out.
    Q_PROPERTY(QVariantList events READ events NOTIFY orderChanged)

public:
    explicit OrderDetailScreenState(QObject* parent = nullptr);

    QVariant order() const { return QVariant::fromValue(m_order); }
    void setOrder(const QVariant& order);

    QString totalText() const;
    QVariantList detailLines() const;
    QVariantList items() const;
    QVariantList summaryLines() const;
    QVariantList events() const;

signals:
    void orderChanged();

private:
    QString moneyText(const char* key) const;

    OrderLogRecord m_order;
};
