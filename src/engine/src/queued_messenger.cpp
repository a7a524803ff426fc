#include <engine/queued_messenger.h>

#include <QObject>

#include <cstdio>
#include <map>

namespace engine {

struct QueuedMessenger::Private {
    // Queued deliveries target this object, so they are dropped with it.
    QObject context;
    std::map<std::string, BinaryMessageHandler> handlers;

    void post(std::function<void()> delivery)
    {
        QMetaObject::invokeMethod(&context, std::move(delivery), Qt::QueuedConnection);
    }

    // The reply handed to a handler: delivered once, later through the event loop, and only while
    // the messenger lives.
    static BinaryReply makeReply(std::weak_ptr<Private> weak, std::string channel, BinaryReply senderReply)
    {
        auto replied = std::make_shared<bool>(false);
        return [weak, channel, senderReply, replied](const std::vector<uint8_t>& reply) {
            if (*replied) {
                std::fprintf(stderr, "[Engine] Second reply on %s dropped\n", channel.c_str());
                return;
            }
            *replied = true;
            const std::shared_ptr<Private> d = weak.lock();
            if (d && senderReply)
                d->post([senderReply, reply] { senderReply(reply); });
        };
    }
};

QueuedMessenger::QueuedMessenger() : d(std::make_shared<Private>())
{
}

QueuedMessenger::~QueuedMessenger() = default;

void QueuedMessenger::send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply)
{
    std::weak_ptr<Private> weak = d;
    d->post([weak, channel, message, reply] {
        const std::shared_ptr<Private> d = weak.lock();
        if (!d)
            return;
        BinaryReply answer = Private::makeReply(weak, channel, reply);
        const auto it = d->handlers.find(channel);
        if (it == d->handlers.end()) {
            answer({});
            return;
        }
        // A copy: the handler may replace itself while it runs.
        const BinaryMessageHandler handler = it->second;
        handler(message, std::move(answer));
    });
}

void QueuedMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler)
{
    if (handler)
        d->handlers.insert_or_assign(channel, std::move(handler));
    else
        d->handlers.erase(channel);
}

}  // namespace engine
