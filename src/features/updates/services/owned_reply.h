#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace kestrelink {

// A reply in flight, owned by the operation that sent it: aborted and deleted when that operation
// ends on any path. (The client deletes its replies when it goes first; the pointer then knows.)
class OwnedReply {
public:
    explicit OwnedReply(QNetworkReply *reply) : _reply(reply) {}
    OwnedReply(const OwnedReply &) = delete;
    OwnedReply &operator=(const OwnedReply &) = delete;
    ~OwnedReply()
    {
        if (_reply) {
            _reply->disconnect();
            _reply->abort();
            _reply->deleteLater();
        }
    }
    QNetworkReply *get() const { return _reply.data(); }
    QNetworkReply *operator->() const { return _reply.data(); }
    explicit operator bool() const { return !_reply.isNull(); }

private:
    QPointer<QNetworkReply> _reply;
};

} // namespace kestrelink
