/*
 * Translates between the messenger's binary messages and the text lines a plug-in's method works
 * with. Registration puts the method in a heap-allocated Channel and hands that to the messenger
 * as user data, which onMessage casts back for every message. The method gets a reply function
 * holding the response handle, so it may answer after onMessage has returned.
 */
#include "PluginChannel.h"

#include <memory>

namespace {

struct Channel {
    PlkMessengerRef messenger;
    PluginMethod handle;
};

void onMessage(PlkMessengerRef messenger, const char *, const uint8_t *message, size_t size,
               PlkResponseHandle *response, void *userData)
{
    auto *channel = static_cast<Channel *>(userData);
    const QStringList lines
        = QString::fromUtf8(reinterpret_cast<const char *>(message), static_cast<qsizetype>(size)).split(u'\n');
    // This reference keeps the messenger alive until the answer is sent, and the reply function
    // gives it back. A method must therefore call its reply exactly once on every path: a second
    // call would release too much, none would leave the handle unanswered.
    PlkMessengerAddRef(messenger);
    channel->handle(lines, [messenger, response](const QString &answer) {
        const QByteArray bytes = answer.toUtf8();
        PlkMessengerSendResponse(messenger, response, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()));
        PlkMessengerRelease(messenger);
    });
}

} // namespace

void registerPluginChannel(PlkPluginRegistrarRef registrar, const char *channel, PluginMethod handle)
{
    PlkMessengerRef messenger = PlkPluginRegistrarGetMessenger(registrar);
    if (!messenger)
        return;
    // Lives as long as the process: the messenger may call it until the engine ends.
    auto *state = new Channel{messenger, std::move(handle)};
    PlkMessengerSetCallback(messenger, channel, onMessage, state);
}
