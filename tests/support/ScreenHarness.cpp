/*
 * Sets up a signed-in user against the fake server and builds the JSON that the server is scripted
 * with. The constructor fills the settings and stores both tokens, and workspace() later builds
 * the workspace from them. Fixtures go from find() through json() into the server's replies.
 */
#include "ScreenHarness.h"

#include <QJsonArray>
#include <QJsonDocument>

ScreenHarness::ScreenHarness(const QString &role)
{
    settings.serverUrl = server.baseUrl();
    settings.userId = 3;
    settings.username = QStringLiteral("cilla");
    settings.displayName = QStringLiteral("Cilla Lind");
    settings.role = role;
    env.secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A"));
    env.secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R"));
}

ScreenHarness::~ScreenHarness() = default;

WorkspacePtr ScreenHarness::workspace()
{
    // Made only once, so settings and secrets that should shape the workspace must be in place
    // before the first call.
    if (!m_workspace)
        m_workspace = Workspace::make(settings, env.secrets);
    return m_workspace;
}

QJsonObject ScreenHarness::find(const QString &publicId, const QJsonObject &extra)
{
    // The owner is user 3, the same id the constructor signs in with, so a default find belongs to
    // the current user.
    QJsonObject object{{QStringLiteral("public_id"), publicId},
                       {QStringLiteral("kind"), QStringLiteral("auto")},
                       {QStringLiteral("status"), QStringLiteral("ready")},
                       {QStringLiteral("title"), QStringLiteral("Fynd %1").arg(publicId)},
                       {QStringLiteral("owner_id"), 3},
                       {QStringLiteral("created_at"), QStringLiteral("2026-12-01T10:00:00Z")}};
    // insert() replaces an existing key: an `extra` with "status" overrides "ready", while a new
    // key is simply added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QByteArray ScreenHarness::json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An empty list gives "[]", a valid answer with no records.
QByteArray ScreenHarness::json(const QList<QJsonObject> &list)
{
    QJsonArray array;
    for (const QJsonObject &object : list)
        array.append(object);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
