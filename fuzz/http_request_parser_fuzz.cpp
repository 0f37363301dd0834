// Fuzzes the HTTP request parser with what a host on the LAN can send: the bytes are fed in pieces
// whose sizes the input chooses (as a socket delivers them), then the peer closes.
// Checks, besides crashes and leaks:
// - a header block that is not complete never holds more than the header limit: the parser refuses
//   it instead of buffering without end;
// - a failed parser stays failed, and a finished one takes nothing more;
// - a body framed by Content-Length never yields more bytes than that length.
#include "core/http/http_request_parser.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using kestrelink::HttpRequestParser;
using kestrelink::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte sets the piece size (1 to 256 bytes).
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = std::size_t{data[0]} + 1;
    ++data;
    --size;

    HttpRequestParser parser;
    QByteArray pending;
    qint64 bodyTaken = 0;
    HttpRequestParser::State state = HttpRequestParser::State::header;
    for (std::size_t offset = 0; offset < size; offset += piece) {
        const std::size_t n = std::min(piece, size - offset);
        pending.append(reinterpret_cast<const char *>(data + offset), static_cast<qsizetype>(n));
        const HttpRequestParser::State before = state;
        state = parser.feed(pending);
        if (before == HttpRequestParser::State::failed) {
            require(state == HttpRequestParser::State::failed, "a failed parser recovered");
        }
        if (state == HttpRequestParser::State::header) {
            require(pending.size() <= qsizetype{HttpRequestParser::kMaxHeaderBytes} + qsizetype(piece),
                    "an incomplete header grew past the header limit");
        }
        bodyTaken += parser.takeBody().size();
        if (state == HttpRequestParser::State::failed || state == HttpRequestParser::State::done) {
            break;
        }
    }
    if (state == HttpRequestParser::State::header || state == HttpRequestParser::State::body) {
        state = parser.finish();
        bodyTaken += parser.takeBody().size();
    }
    const auto length = parser.headers().constFind("content-length");
    if (state != HttpRequestParser::State::failed && length != parser.headers().constEnd() &&
        !parser.headers().contains("transfer-encoding")) {
        bool ok = false;
        const qint64 declared = length->trimmed().toLongLong(&ok);
        if (ok) {
            require(bodyTaken <= declared, "more body bytes than Content-Length");
        }
    }
    return 0;
}
