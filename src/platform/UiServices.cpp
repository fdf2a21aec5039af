/*
 * Builds the common dialogs on open() and turns addresses from file dialogs or drops into local
 * paths. Each dialog helper packs its texts into a map, awaits the named QML component and reads
 * the one value it needs from the answer. An absent answer means the dialog was closed without
 * accepting.
 */
#include "platform/UiServices.h"

#include <QDir>

QCoro::Task<bool> DialogService::confirm(const QString &title, const QString &text, const QString &acceptLabel,
                                         const QString &rejectLabel)
{
    // (GCC 12 cannot compile a braced list inside a co_await expression.)
    const QVariantMap args{{QStringLiteral("title"), QVariant(title)},
                           {QStringLiteral("text"), QVariant(text)},
                           {QStringLiteral("acceptLabel"), QVariant(acceptLabel)},
                           {QStringLiteral("rejectLabel"), QVariant(rejectLabel)}};
    const auto result = co_await open(QStringLiteral("ConfirmDialog"), args);
    // Being accepted is the whole answer; an empty map still means yes.
    co_return result.has_value();
}

QCoro::Task<std::optional<QString>> DialogService::textInput(const QString &title, const QString &label,
                                                             const QString &initial, const QString &acceptLabel)
{
    const QVariantMap args{{QStringLiteral("title"), QVariant(title)},
                           {QStringLiteral("label"), QVariant(label)},
                           {QStringLiteral("text"), QVariant(initial)},
                           {QStringLiteral("acceptLabel"), QVariant(acceptLabel)}};
    const auto result = co_await open(QStringLiteral("TextInputDialog"), args);
    if (!result)
        co_return std::nullopt;
    // An accepted empty text comes back as an empty string, apart from the missing value of a
    // cancel.
    co_return result->value(QStringLiteral("text")).toString();
}

QCoro::Task<std::optional<int>> DialogService::choice(const QString &title, const QStringList &options)
{
    const QVariantMap args{{QStringLiteral("title"), QVariant(title)}, {QStringLiteral("options"), QVariant(options)}};
    const auto result = co_await open(QStringLiteral("ChoiceDialog"), args);
    if (!result)
        co_return std::nullopt;
    bool ok = false;
    const int index = result->value(QStringLiteral("index")).toInt(&ok);
    // With three options 0 to 2 pass; a missing or unreadable index counts as no choice, like a
    // cancel.
    if (!ok || index < 0 || index >= options.size())
        co_return std::nullopt;
    co_return index;
}

QString localFilePath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // What goes on from here is a bare absolute path; another scheme, a host or a relative path
    // names no local file.
    if (!url.scheme().isEmpty() || !url.host().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
        return {};
    QString path = url.path(QUrl::FullyDecoded);
    // "/a/nr #2.jpg" arrives as path "/a/nr " and fragment "2.jpg" and is joined again. The query
    // goes first, as it stands before the fragment in an address. hasQuery() is also true for a
    // lone "?" at the end, which is thus kept.
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    // As a file address: "/C:/Users/…" is a Windows path, too.
    QUrl file;
    file.setScheme(QStringLiteral("file"));
    // The path is already decoded; decoding it again would change a name that holds a percent
    // sign.
    file.setPath(path, QUrl::DecodedMode);
    return QDir::cleanPath(file.toLocalFile());
}

QStringList localFilePaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = localFilePath(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}
