/*
 * Inspects a window's live item tree and returns what it finds as texts, so that an empty list
 * means a pass. A walk from the topmost item gathers what is shown, parents before children;
 * pageFaults runs three checks on each gathered item, and accessibleTree turns the same walk into
 * interfaces. Beside this, one process-wide list collects accessibility events until a test takes
 * them, which needs enableAccessibility to have run first. MarkupProbe stands apart and counts
 * connections to its own listener.
 */
#include "PageChecks.h"

#include "views/Accessibility.h"

#include <QFont>
#include <QFontMetrics>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTextDocument>

#include <utility>

namespace {

QList<AccessibleEventRecord> g_events;

void recordEvent(QAccessibleEvent *event)
{
    // The record holds the object through a QPointer, which turns null if the object is destroyed
    // before a test reads it.
    g_events.append({event->type(), event->object()});
}

QQuickItem *rootOf(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return root;
}

void visibleItems(QQuickItem *item, QList<QQuickItem *> &items)
{
    // Returning here drops the whole subtree: a child of a transparent item still reports its own
    // opacity as 1, yet nothing of it is drawn.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    items.append(item);
    for (QQuickItem *child : item->childItems())
        visibleItems(child, items);
}

// Items marked Accessible.ignored are left out of the tree (their children stay in it).
bool ignored(const QQuickItem *item)
{
    // The attached object is a child of its item and is matched by class name, as its type is
    // private to Qt. An item without one counts as not ignored.
    for (const QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("ignored").toBool();
    }
    return false;
}

QAccessibleInterface *accessibleOf(QQuickItem *item)
{
    return ignored(item) ? nullptr : QAccessible::queryAccessibleInterface(item);
}

QString describe(QQuickItem *item, const QString &text)
{
    // A cut text keeps 57 characters plus three dots, so 61 characters come out as 60.
    const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(item->metaObject()->className()), shown);
}

// Roles of controls and texts, which a screen reader announces by their name.
bool needsName(QAccessible::Role role)
{
    static const QSet<QAccessible::Role> roles{
        QAccessible::Button,       QAccessible::CheckBox,   QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::StaticText, QAccessible::ComboBox,
        QAccessible::Slider,       QAccessible::SpinBox,    QAccessible::ListItem,
        QAccessible::MenuItem,     QAccessible::PageTab,    QAccessible::Link,
        QAccessible::ProgressBar,  QAccessible::Heading,    QAccessible::Graphic,
        QAccessible::AlertMessage, QAccessible::Dialog,     QAccessible::ButtonDropDown,
        QAccessible::ButtonMenu,   QAccessible::Indicator,  QAccessible::Paragraph,
        QAccessible::Note};
    return roles.contains(role);
}

QString shownText(QQuickItem *item)
{
    // A field's displayText is what it draws, such as the mask characters of a password, where its
    // text would be the real input.
    if (item->inherits("QQuickTextInput"))
        return item->property("displayText").toString();
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
        return item->property("text").toString();
    return QString();
}

void checkName(QQuickItem *item, QStringList &faults)
{
    QAccessibleInterface *accessible = accessibleOf(item);
    // A page with a heading is judged by that alone, so an ignored page has an empty name here and
    // passes only if its heading is empty too.
    if (item->inherits("QQuickPage") && item->property("heading").isValid()) {
        const QString heading = item->property("heading").toString();
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name != heading)
            faults.append(QStringLiteral("page root named \"%1\", not by its title \"%2\"").arg(name, heading));
        return;
    }
    if (!accessible || accessible->state().invisible || !needsName(accessible->role()))
        return;
    if (!accessible->text(QAccessible::Name).trimmed().isEmpty())
        return;
    // A text that shows nothing has nothing to say.
    if (accessible->role() == QAccessible::StaticText && shownText(item).trimmed().isEmpty())
        return;
    faults.append(QStringLiteral("no accessible name: role %1, %2")
                      .arg(int(accessible->role()))
                      .arg(describe(item, shownText(item))));
}

void checkGlyphs(QQuickItem *item, QStringList &faults)
{
    const QString text = shownText(item);
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(item->property("font").value<QFont>());
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Spaces, control characters and format characters such as the zero-width joiner draw
        // nothing themselves, so a font lacking them is no fault.
        if (QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (!metrics.inFontUcs4(c)) {
            faults.append(QStringLiteral("U+%1 cannot be drawn: %2")
                              .arg(uint(c), 4, 16, QLatin1Char('0'))
                              .arg(describe(item, text)));
            // One fault per text is enough; a text in an unsupported script would otherwise add
            // one for each character.
            return;
        }
    }
}

// Nothing the app shows is meant as markup: a text item that would draw its text as
// markup shows a title, an error or a name from elsewhere as if it were a page.
void checkMarkup(QQuickItem *item, QStringList &faults)
{
    if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit"))
        return;
    const QString text = item->property("text").toString();
    const int format = item->property("textFormat").toInt();
    // AutoText leaves the choice to Qt's own guess, while the other formats besides PlainText
    // parse whatever they get. So "a < b" passes as AutoText but is a fault as StyledText.
    const bool markup = format == Qt::AutoText
        ? Qt::mightBeRichText(text)
        : format != Qt::PlainText && text.contains(QRegularExpression(QStringLiteral("[<&]")));
    if (markup)
        faults.append(QStringLiteral("drawn as markup: %1").arg(describe(item, text)));
}

} // namespace

void enableAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installUpdateHandler(recordEvent);
    // Controls take their accessible roles as they do when a screen reader starts.
    QAccessible::setActive(true);
    // Without a screen reader the platform drops events before any handler sees them.
    Accessibility::setSender(recordEvent);
}

QList<AccessibleEventRecord> takeAccessibleEvents()
{
    // Hands over the list and leaves an empty one, so a test can call this first to discard events
    // from its set-up.
    return std::exchange(g_events, {});
}

QStringList pageFaults(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    visibleItems(rootOf(window), items);
    QStringList faults;
    for (QQuickItem *item : items) {
        checkName(item, faults);
        checkGlyphs(item, faults);
        checkMarkup(item, faults);
    }
    return faults;
}

QList<QAccessibleInterface *> accessibleTree(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    visibleItems(rootOf(window), items);
    QList<QAccessibleInterface *> tree;
    for (QQuickItem *item : items) {
        if (QAccessibleInterface *accessible = accessibleOf(item))
            tree.append(accessible);
    }
    return tree;
}

MarkupProbe::MarkupProbe()
{
    // Without a port argument the system picks a free one, which text() reads back, so several
    // probes can listen at once.
    m_listener.listen(QHostAddress::LocalHost);
    QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
        // A connection alone counts as a try; the sockets are then dropped without an answer.
        ++m_requests;
        while (QTcpSocket *socket = m_listener.nextPendingConnection())
            socket->deleteLater();
    });
}

QString MarkupProbe::text(const QString &word) const
{
    return QStringLiteral("<b>%1</b><img src=\"http://127.0.0.1:%2/%1.png\">").arg(word).arg(m_listener.serverPort());
}
