/*
 * Steps for handling a reply in flight: wait for the head, judge its status, then wait for body
 * data. The waits look at the reply's state first and suspend on a ReplyWake only when needed;
 * they keep a reference to the OwnedReply, which must outlive the task.
 */
#include "update_replies.h"

#include "features/updates/services/reply_wake.h"
#include "features/updates/services/update_failure.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>

namespace kestrelink::updatereplies {

using namespace Qt::StringLiterals;

int httpStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QCoro::Task<> waitForHead(const OwnedReply &reply, std::chrono::milliseconds limit)
{
    const auto arrived = [&reply] {
        if (!reply || reply->isFinished()) {
            return true;
        }
        // A 302 on its way to another address keeps the wait going; a 200 or a 404 ends it.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && (status.toInt() < 300 || status.toInt() > 399);
    };
    // Set once, so each wake-up uses up the same limit instead of starting it afresh.
    const QDeadlineTimer deadline(limit);
    if (!arrived()) {
        ReplyWake wake(reply.get());
        while (!arrived() && !deadline.hasExpired()) {
            co_await wake.next(std::chrono::milliseconds(deadline.remainingTime()));
        }
    }
    if (!reply) {
        throw UpdateFailure(u"the request was dropped"_s);
    }
    if (!arrived()) {
        throw UpdateFailure(u"no response within %1 ms"_s.arg(limit.count()));
    }
}

void checkAnswer(QNetworkReply *reply, const QString &failure)
{
    const int status = httpStatus(reply);
    if (status == 0) {
        throw UpdateFailure(reply->errorString());
    }
    if (status < 200 || status > 299) {
        throw UpdateFailure(u"%1 failed (%2)"_s.arg(failure).arg(status));
    }
}

QCoro::Task<> waitForBody(const OwnedReply &reply)
{
    // Bytes already buffered may bring no further signal, so they are looked for before
    // suspending. A head change wakes this too: the caller must cope with finding no bytes.
    if (reply && reply->bytesAvailable() == 0 && !reply->isFinished()) {
        ReplyWake wake(reply.get());
        co_await wake.next(std::chrono::milliseconds{-1});
    }
}

} // namespace kestrelink::updatereplies
