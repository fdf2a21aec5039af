#pragma once

#include "Export.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQmlEngine>

class QQuickItem;

// The wheel over a field that scrolls on its own (a multi-line text in its ScrollView)
// moves the field only while the field has more text than it shows in the wheel's
// direction; otherwise the turn goes on to the page around it, as anywhere else.
class PLOCKTORN_EXPORT FieldWheel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The field's ScrollView: its Flickable scrolls, and the view itself takes every
    // wheel turn that reaches it.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
public:
    using QObject::QObject;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    // True when the flickable can move for a wheel turn of this delta (the event's angle
    // or pixel delta: positive towards the beginning).
    static bool canScroll(const QQuickItem *flickable, QPoint delta);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void viewChanged();

private Q_SLOTS:
    void followContent();

private:
    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_flickable;
};
