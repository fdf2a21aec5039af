#pragma once

// Method + path pattern routing. Patterns are "/"-separated; a segment "{name}"
// captures one path segment. Routes are tried in the order they were added.

#include "HttpServer.h"
#include "Users.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace plocktorn::devserver {

class Auth;

enum class Access { Public, Member, Admin, Owner };

struct Call {
    const http::HttpRequest &request;
    QHash<QString, QString> params;
    User user; // valid unless the route is public

    QString param(const QString &name) const { return params.value(name); }
    // The body as an object; false (and a 400 reply ready in *error) when it is not one.
    bool bodyObject(QJsonObject *object, http::HttpReply *error) const;
};

using Handler = std::function<http::HttpReply(Call &)>;

class Router {
public:
    explicit Router(Auth &auth) : m_auth(auth) {}
    void add(const QByteArray &method, const QString &pattern, Access access, Handler handler);
    http::HttpReply dispatch(const http::HttpRequest &request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> *params);

    Auth &m_auth;
    QList<Route> m_routes;
};

} // namespace plocktorn::devserver
