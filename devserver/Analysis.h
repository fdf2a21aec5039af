#pragma once

// The simulated AI: every text, verdict and estimate is derived from the find
// itself, so the same find always gets the same answer.

#include <QJsonObject>
#include <QString>

namespace plocktorn::devserver {

quint32 stableHash(const QString &text);

struct QuickResult {
    QString verdict;
    QString title;
    QString summary;
    double low = 0;
    double high = 0;
};

QuickResult quickCheck(const QJsonObject &find);
QString deepAnalysis(const QJsonObject &find);
QJsonObject saleAd(const QJsonObject &find); // title, description, condition_text, category_hint, suggested_price
QString kindLabel(const QString &kind);
QString verdictText(const QString &verdict);

// A quick check or deep analysis fails on purpose when the asking price ends in 13 kronor,
// so clients and tests can reproduce the failure path.
bool simulatedFailure(const QJsonObject &find);

} // namespace plocktorn::devserver
