/*
 * Finds the handler for a request by comparing path segments with the registered patterns in
 * order. Where the route isn't public, dispatch signs the user in and checks the role before the
 * handler runs, so handlers can rely on call.user there.
 */
#include "Router.h"

#include "Auth.h"
#include "Json.h"

namespace plocktorn::devserver {

// An empty body, broken JSON and a JSON array all give the 400 reply in error. Only one of the two
// outputs is written.
bool Call::bodyObject(QJsonObject *object, http::HttpReply *error) const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = fail(400, QStringLiteral("Förfrågan måste ha ett JSON-objekt som innehåll"));
        return false;
    }
    *object = doc.object();
    return true;
}

void Router::add(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    // Empty segments are dropped here and in dispatch, so a doubled or trailing slash makes no
    // difference.
    m_routes.append({method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), access, std::move(handler)});
}

bool Router::match(const Route &route, const QStringList &segments, QHash<QString, QString> *params)
{
    if (route.segments.size() != segments.size())
        return false;
    // Gathered apart so that params is untouched by a partial match. The pattern segment {sid}
    // against 42 stores sid as 42.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &want = route.segments[i];
        if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}')))
            found.insert(want.mid(1, want.size() - 2), segments[i]);
        else if (want != segments[i])
            return false;
    }
    *params = found;
    return true;
}

http::HttpReply Router::dispatch(const http::HttpRequest &request) const
{
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!match(route, segments, &params))
            continue;
        // Remembered so that a known path with the wrong method ends in 405 and not 404.
        pathKnown = true;
        // Goes on searching, as the same path may be registered again for another method. HEAD is
        // served by GET routes.
        if (route.method != request.method && !(route.method == "GET" && request.method == "HEAD"))
            continue;
        Call call{request, params, {}};
        if (route.access != Access::Public) {
            QString detail;
            const std::optional<User> user = m_auth.authenticate(request, &detail);
            if (!user) {
                http::HttpReply reply = fail(401, detail);
                reply.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
                return reply;
            }
            if (route.access == Access::Owner && !user->isOwner())
                return fail(403, QStringLiteral("Endast ägarkontot får göra detta"));
            if (route.access == Access::Admin && !user->isAdmin())
                return fail(403, QStringLiteral("Endast ägare och administratörer får göra detta"));
            call.user = *user;
        }
        // The first route that fits wins, so registration order matters where patterns overlap.
        return route.handler(call);
    }
    if (pathKnown)
        return fail(405, QStringLiteral("Metoden stöds inte här"));
    return fail(404, QStringLiteral("Finns inte"));
}

} // namespace plocktorn::devserver
