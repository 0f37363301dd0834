#pragma once

#include "features/updates/services/owned_reply.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace kestrelink::updatereplies {

// The HTTP status of a reply's head; 0 before one has arrived.
int httpStatus(QNetworkReply *reply);
// Waits until the final response head has arrived (not that of a redirect being followed) or the
// reply has ended; throws UpdateFailure when neither happens within `limit`, or when the reply is gone.
QCoro::Task<> waitForHead(const OwnedReply &reply, std::chrono::milliseconds limit);
// After the head: a failure without an HTTP answer, then the status; throws UpdateFailure.
void checkAnswer(QNetworkReply *reply, const QString &failure);
// Waits for more of the body, or its end.
QCoro::Task<> waitForBody(const OwnedReply &reply);

} // namespace kestrelink::updatereplies
