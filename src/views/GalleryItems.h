#pragma once

#include "Export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One picture of the gallery: the full image file, already in memory.
struct PLOCKTORN_EXPORT SwipeGalleryItem {
    QByteArray image;
    QString title;
    QString caption;
};

// The downloaded pictures of one open gallery, as its image views read them.
class PLOCKTORN_EXPORT GalleryItems : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the gallery")
public:
    explicit GalleryItems(QList<SwipeGalleryItem> items, QObject *parent = nullptr);

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const SwipeGalleryItem &item(int index) const { return m_items.at(index); }
    // A key for the decoded pictures of one item, unique for the life of the app.
    QString imageKey(int index) const;

private:
    QList<SwipeGalleryItem> m_items;
    quint64 m_serial;
};
