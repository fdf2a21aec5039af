#pragma once

// The app's own window, signed in as "cilla" against a loopback server that answers the
// finds list with a given body, as the window benchmarks need it: a profile of its own,
// never the user's.
#include "AppMain.h"
#include "HttpServer.h"
#include "MemorySecretStore.h"
#include "PlocktornApp.h"
#include "platform/SecretStore.h"
#include "screens/HomeScreen.h"
#include "screens/StackNavigator.h"
#include "services/SettingsService.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// A photo of the given size, a gradient of its own for each seed.
inline QByteArray jpeg(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

class SignedInApp {
public:
    // Answers /health, /api/finds with `finds`, /api/booklists with none and every
    // thumbnail with `thumbnail`; anything else is 404.
    SignedInApp(QByteArray finds, QByteArray thumbnail) : m_finds(std::move(finds)), m_thumbnail(std::move(thumbnail))
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        m_server.setHandler(
            [this](const plocktorn::http::HttpRequest &request, const plocktorn::http::HttpResponder &reply) {
                using plocktorn::http::HttpReply;
                if (request.path == QLatin1String("/health"))
                    reply.send(HttpReply::bytes(200, R"({"status":"ok"})", "application/json"));
                else if (request.path == QLatin1String("/api/finds"))
                    reply.send(HttpReply::bytes(200, m_finds, "application/json"));
                else if (request.path == QLatin1String("/api/booklists"))
                    reply.send(HttpReply::bytes(200, "[]", "application/json"));
                else if (request.path.endsWith(QLatin1String("/thumbnail")))
                    reply.send(HttpReply::bytes(200, m_thumbnail, "image/jpeg"));
                else
                    reply.send(HttpReply::bytes(404, R"({"detail":"Finns inte"})", "application/json"));
            });
    }

    // Signs in and shows the window at the home; null when that failed.
    QQuickWindow *show()
    {
        if (!m_server.listen(0))
            return nullptr;
        m_secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A"));
        m_secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R"));
        bool saved = false;
        auto save = [&]() -> QCoro::Task<> {
            co_await SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), m_server.baseUrl(),
                                            3, QStringLiteral("cilla"));
            saved = true;
        };
        auto saving = save();
        for (int waited = 0; !saved && waited < 5000; waited += 10)
            QTest::qWait(10);
        m_root = std::make_unique<PlocktornApp>(m_secrets);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*m_engine);
        m_engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(m_root.get())}});
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    PlocktornApp &root() { return *m_root; }
    QQmlApplicationEngine &engine() { return *m_engine; }
    Screen *top() const { return m_root->bootstrap()->navigator()->top(); }

private:
    QByteArray m_finds;
    QByteArray m_thumbnail;
    plocktorn::http::HttpServer m_server;
    MemorySecretStore m_secrets;
    // Made in this order once the profile is written, and gone in the other.
    std::unique_ptr<PlocktornApp> m_root;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
