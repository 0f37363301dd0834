#pragma once

#include <QByteArray>

namespace kestrelink {

// What a handler answers: a status, the body and its content type.
struct HttpResponse {
    int statusCode = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
};

} // namespace kestrelink
