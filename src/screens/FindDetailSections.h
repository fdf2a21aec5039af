#pragma once

#include "Export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The find detail page's sections as typed values. QML reads each member by its name
// and type; a section with nothing to show holds every member's empty value, so the
// page needs no fallbacks. Each compares by value, also inside a QVariant.

// The quick check while it waits, runs or has failed.
struct PLOCKTORN_EXPORT QuickJobSection {
    Q_GADGET
    QML_VALUE_TYPE(quickJobSection)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(bool busy MEMBER busy)
    Q_PROPERTY(bool failed MEMBER failed)
    Q_PROPERTY(QString text MEMBER text)
public:
    bool visible = false;
    bool busy = false;
    bool failed = false;
    QString text;
    friend bool operator==(const QuickJobSection &, const QuickJobSection &) = default;
};

// The AI run card of the current run of a kind: which model ran, what it cost and when.
struct PLOCKTORN_EXPORT AiRunInfo {
    Q_GADGET
    QML_VALUE_TYPE(aiRunInfo)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QStringList lines MEMBER lines)
public:
    QString heading;
    QStringList lines;
    friend bool operator==(const AiRunInfo &, const AiRunInfo &) = default;
};

// The deep analysis. Its mode says which part shows: "pending" (no analysis yet: its state
// and the button that asks for one), "multi" (a multi-object find: only the line on further
// AI calls), "finished" (the analysis with its re-run button), or empty without a find.
// A text, not an enum: with Qt 6.4 no enum member of a value type passes both qmllint and
// the compiled bindings.
struct PLOCKTORN_EXPORT DeepSection {
    Q_GADGET
    QML_VALUE_TYPE(deepSection)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString buttonLabel MEMBER buttonLabel)
    Q_PROPERTY(bool buttonEnabled MEMBER buttonEnabled)
    Q_PROPERTY(bool buttonForce MEMBER buttonForce)
    Q_PROPERTY(bool active MEMBER active)
    Q_PROPERTY(QString activeText MEMBER activeText)
    Q_PROPERTY(QString analysis MEMBER analysis)
public:
    QString mode;
    QString line;
    QString buttonLabel;
    bool buttonEnabled = false;
    bool buttonForce = false;
    bool active = false;
    QString activeText;
    QString analysis;
    friend bool operator==(const DeepSection &, const DeepSection &) = default;
};

// "Plats & ekonomi": where the find was made, whether it came home, what it cost.
struct PLOCKTORN_EXPORT PlaceSection {
    Q_GADGET
    QML_VALUE_TYPE(placeSection)
    Q_PROPERTY(QString placeName MEMBER placeName)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(bool canSuggest MEMBER canSuggest)
    Q_PROPERTY(QString statusLine MEMBER statusLine)
    Q_PROPERTY(bool controls MEMBER controls)
    Q_PROPERTY(QString purchaseState MEMBER purchaseState)
    Q_PROPERTY(bool keepChecked MEMBER keepChecked)
    Q_PROPERTY(QString keepSubtitle MEMBER keepSubtitle)
    Q_PROPERTY(bool keepEnabled MEMBER keepEnabled)
    Q_PROPERTY(bool editEnabled MEMBER editEnabled)
    Q_PROPERTY(QString purchaseLine MEMBER purchaseLine)
    Q_PROPERTY(QString saleLine MEMBER saleLine)
    Q_PROPERTY(QString resultLine MEMBER resultLine)
public:
    QString placeName;
    QString address;
    bool canSuggest = false;
    QString statusLine;
    // Whether the purchase-state and keep controls show (not for a multi-object find).
    bool controls = false;
    // "left", "bought" or empty.
    QString purchaseState;
    bool keepChecked = false;
    QString keepSubtitle;
    bool keepEnabled = false;
    bool editEnabled = false;
    QString purchaseLine;
    QString saleLine;
    QString resultLine;
    friend bool operator==(const PlaceSection &, const PlaceSection &) = default;
};
