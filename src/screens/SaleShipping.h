#pragma once

#include "Export.h"
#include "screens/DialogController.h"
#include "views/RowModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MessageService;

// The server's shipping suggestions for one package, as the editor uses them.
struct PLOCKTORN_EXPORT ShippingOffer {
    QList<QJsonObject> items;
    // The size class ("Small", "Medium", "Large"); empty when the answer names none.
    QString classLabel;
    // The carriers that normally serve the class, none blank.
    QStringList providers;
    // The ids to use with a price the user types.
    std::optional<QJsonObject> manual;
    std::optional<QString> message;
    // The suggestions were made without the category.
    bool withoutCategory = false;

    static ShippingOffer fromJson(const QJsonObject &answer);
};

// One suggestion as its row shows it and as it is stored when picked.
struct PLOCKTORN_EXPORT ShippingSuggestion {
    QString title;
    bool recommended = false;
    // Each line is empty when the suggestion lacks what it tells.
    QString recommendedText;
    QString deliveryText;
    QString restrictionsText;
    // "{price} kr", or "-" without a price.
    QString priceText;
    // What the hidden fields and the label get.
    QString providerId;
    QString productId;
    QString cost;
    QString label;

    static ShippingSuggestion fromJson(const QJsonObject &item);
    // "1" when the days are one number, "1–3" otherwise; empty without a minimum.
    static QString days(const QJsonObject &item);
};

namespace saleshipping {
// A typed price as the cost field stores it: no decimals when whole, else two ("45", "45.50").
PLOCKTORN_EXPORT QString costText(double price);
} // namespace saleshipping

// What the three shipping dialogs share: the server's explanation and the calculator page,
// which opens while the dialog stays.
class PLOCKTORN_EXPORT ShippingDialogForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sale draft editor")
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    ShippingDialogForm(QString message, std::function<void()> openCalculator, QObject *parent = nullptr);
    QString message() const { return m_message; }
    Q_INVOKABLE void openCalculator();

private:
    QString m_message;
    std::function<void()> m_openCalculator;
};

// "Välj frakt": one row per suggestion; choosing one closes the dialog.
class PLOCKTORN_EXPORT ShippingChoiceForm : public ShippingDialogForm {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sale draft editor")
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
public:
    ShippingChoiceForm(const ShippingOffer &offer, std::function<void()> openCalculator, QObject *parent = nullptr);
    RowModel *rows() { return &m_rows; }
    const QList<ShippingSuggestion> &suggestions() const { return m_suggestions; }
    // The picked row, until the dialog closes.
    Q_INVOKABLE void choose(int row);
    const ShippingSuggestion *chosen() const;

private:
    QList<ShippingSuggestion> m_suggestions;
    int m_chosen = -1;
    RowModel m_rows{
        {"title", "recommended", "recommendedText", "deliveryText", "restrictionsText", "priceText", "accessibleName"}};
};

// "Fraktpris behöver kontrolleras": the price from the calculator, with the server's
// manual ids kept out of sight.
class PLOCKTORN_EXPORT ShippingPriceForm : public ShippingDialogForm {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sale draft editor")
    Q_PROPERTY(QString classLine READ classLine CONSTANT)
    Q_PROPERTY(QString providersLine READ providersLine CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY changed)
public:
    ShippingPriceForm(const ShippingOffer &offer, QString price, MessageService *messages,
                      std::function<void()> openCalculator, QObject *parent = nullptr);
    QString classLine() const { return m_classLine; }
    QString providersLine() const { return m_providersLine; }
    QString note() const;
    QString price() const { return m_price; }
    void setPrice(const QString &value) { update(m_price, value); }

    // A price above 0 and both manual ids.
    bool canAccept() const override;
    // "Använd priset": true when the dialog may close; otherwise says why and stays.
    Q_INVOKABLE bool submit();
    std::optional<double> typedPrice() const;
    std::optional<qint64> providerId() const { return m_providerId; }
    std::optional<qint64> productId() const { return m_productId; }
    const QString &classLabel() const { return m_classLabel; }

private:
    QString m_classLabel;
    QString m_classLine;
    QString m_providersLine;
    QString m_price;
    std::optional<qint64> m_providerId;
    std::optional<qint64> m_productId;
    MessageService *m_messages;
};
