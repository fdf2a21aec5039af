#pragma once

#include "Export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sale draft editor's parts as typed values at the QML seam. Each compares by value.

// The eighteen text fields of a draft, each holding the draft member of the same name.
// Five of them (the marketplace's ids and the shipping price) are never shown as fields:
// they carry the server's values from loading to saving.
struct PLOCKTORN_EXPORT SaleDraftFields {
    Q_GADGET
    QML_VALUE_TYPE(saleDraftFields)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString conditionText MEMBER conditionText)
    Q_PROPERTY(QString categoryHint MEMBER categoryHint)
    Q_PROPERTY(QString suggestedPrice MEMBER suggestedPrice)
    Q_PROPERTY(QString categoryName MEMBER categoryName)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(QString buyItNowPrice MEMBER buyItNowPrice)
    Q_PROPERTY(QString packageWeight MEMBER packageWeight)
    Q_PROPERTY(QString packageLength MEMBER packageLength)
    Q_PROPERTY(QString packageWidth MEMBER packageWidth)
    Q_PROPERTY(QString packageHeight MEMBER packageHeight)
    Q_PROPERTY(QString conditionTerm MEMBER conditionTerm)
public:
    QString title;
    QString description;
    QString conditionText;
    QString categoryHint;
    QString suggestedPrice;
    QString categoryId;
    QString categoryName;
    QString duration;
    QString buyItNowPrice;
    QString paymentOptionId;
    QString shippingProviderId;
    QString shippingProductId;
    QString shippingCost;
    QString packageWeight;
    QString packageLength;
    QString packageWidth;
    QString packageHeight;
    QString conditionTerm;

    // Every field by its draft member ("title", "tradera_duration", …), in the draft's order.
    struct Entry {
        const char *key;
        QString SaleDraftFields::*field;
    };
    static const QList<Entry> &entries();
    // The field of a draft member, or null for a member that is no field.
    QString *byKey(const QString &key);
    QString valueOf(const QString &key) const;
    // The fields as the page shows them: a text too long to lay out is cut.
    SaleDraftFields shown() const;

    friend bool operator==(const SaleDraftFields &, const SaleDraftFields &) = default;
};

// "Underlag från Plocktorn": the find's quick check and deep analysis, trimmed. Shown
// when either is there.
struct PLOCKTORN_EXPORT SaleSourceSection {
    Q_GADGET
    QML_VALUE_TYPE(saleSourceSection)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(QString quick MEMBER quick)
    Q_PROPERTY(QString deep MEMBER deep)
public:
    bool visible = false;
    QString quick;
    QString deep;
    friend bool operator==(const SaleSourceSection &, const SaleSourceSection &) = default;
};
