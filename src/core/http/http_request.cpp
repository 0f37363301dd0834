#include "http_request.h"

namespace kestrelink {

QCoro::Task<std::optional<QByteArray>> HttpBodyStream::readAll(qsizetype limit)
{
    QByteArray bytes;
    while (true) {
        // Awaited as a statement of its own: with GCC 12 an awaited task in a loop condition leaks
        // its frame.
        auto chunk = co_await next();
        if (!chunk) {
            co_return bytes;
        }
        if (chunk->size() > limit - bytes.size()) {
            cancel();
            co_return std::nullopt;
        }
        bytes.append(*chunk);
    }
}

} // namespace kestrelink
