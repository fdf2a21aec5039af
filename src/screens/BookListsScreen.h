/*
 * Declares the add-book form and the screen that lists a user's books, both exposed to QML. The
 * screen reads status, error and entries straight from its request, while the row model is a
 * separate copy that redraw() rebuilds. start() triggers the first load through _refresh(), and
 * add() launches the _add() coroutine for QML.
 */
#pragma once

#include "Export.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

// The "Lägg till bok" form: title, author and which list.
class PLOCKTORN_EXPORT BookForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the book lists")
    Q_PROPERTY(QString bookTitle READ bookTitle WRITE setBookTitle NOTIFY changed)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY changed)
    Q_PROPERTY(QStringList listOptions READ listOptions CONSTANT)
    Q_PROPERTY(int listIndex READ listIndex WRITE setListIndex NOTIFY changed)
public:
    using DialogController::DialogController;

    QString bookTitle() const { return m_title; }
    // update() emits changed() only when the value differs, so a two-way binding that writes the
    // same text back does not loop.
    void setBookTitle(const QString &value) { update(m_title, value); }
    QString author() const { return m_author; }
    void setAuthor(const QString &value) { update(m_author, value); }
    QStringList listOptions() const;
    int listIndex() const { return m_listIndex; }
    // Anything but 1 becomes 0, so -1 from a cleared selection means the wish list and the stored
    // index always fits listOptions().
    void setListIndex(int index) { update(m_listIndex, index == 1 ? 1 : 0); }
    // "wishlist" (the preset) or "owned".
    QString listType() const;

private:
    QString m_title;
    QString m_author;
    // 0 selects the first option, the wish list.
    int m_listIndex = 0;
};

// "Boklistor": one member's wish list and own collection, in one list.
class PLOCKTORN_EXPORT BookListsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
public:
    BookListsScreen(WorkspacePtr workspace, qint64 userId, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Boklistor"); }
    QString page() const override { return QStringLiteral("BookListsPage"); }

    // Computed on each read from the request and the emptiness of its value, so no separate status
    // can fall out of step.
    LoadStatus::Value status() const { return m_request.status(m_request.value().isEmpty()); }
    QString errorText() const;
    QString emptyText() const;
    bool adding() const { return m_adding; }
    // The pointer stays the same for the screen's lifetime; only the rows inside are replaced,
    // which is why the property can be CONSTANT.
    RowModel *rows() { return &m_rows; }
    const QList<QJsonObject> &entries() const { return m_request.value(); }

    // QML cannot await the task, so it is launched here; C++ callers can await _add() directly.
    Q_INVOKABLE void add() { launch(_add()); }

    void _refresh();
    QCoro::Task<> loaded() { return m_request.loaded(); }
    QCoro::Task<> _add();

    // The second line: the author (when there is one) and the list's name.
    static QString detailLine(const QJsonObject &entry);

Q_SIGNALS:
    void contentChanged();
    void addingChanged();

protected:
    void start() override { _refresh(); }

private:
    void redraw();

    WorkspacePtr m_workspace;
    qint64 m_userId;
    ListRequest<QList<QJsonObject>> m_request;
    bool m_adding = false;
    // These names match, by position, the three values redraw() puts in each row. Reordering one
    // side requires the same change on the other.
    RowModel m_rows{{"title", "detail", "owned"}};
};
