/*
 * Parses one request step by step from a buffer that the caller refills. feed() pushes bytes into
 * a Beast parser, whose callbacks store the method, target, headers and body bytes in the owning
 * object, and the state moves from header to body to done, or to failed. The caller drains the
 * body with takeBody(), or reads it from the socket itself and reports the count through
 * bodyReadDirectly().
 */
#include "http_request_parser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

namespace kestrelink {

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

class HttpRequestParser::Impl : public http::basic_parser<true> {
public:
    explicit Impl(HttpRequestParser &owner) : _owner(owner)
    {
        header_limit(kMaxHeaderBytes);
        // The routes enforce their own limits on bodies (an upload may be gigabytes).
        body_limit(boost::none);
        // Lets one put() go on from the header into the body instead of stopping between them.
        eager(true);
    }

protected:
    void on_request_impl(http::verb, string_view method, string_view target, int, error_code &) override
    {
        _owner._method = QString::fromLatin1(method.data(), static_cast<qsizetype>(method.size()));
        _owner._target = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
    }

    void on_response_impl(int, string_view, int, error_code &) override {}

    void on_field_impl(http::field, string_view name, string_view value, error_code &) override
    {
        // Lower-casing makes the lookup independent of how the client wrote the name. Repeated
        // fields are joined in order of arrival, so "chunked" sent twice becomes "chunked,
        // chunked", which on_header_impl() refuses.
        const QByteArray key = QByteArray(name.data(), static_cast<qsizetype>(name.size())).toLower();
        const QByteArray text(value.data(), static_cast<qsizetype>(value.size()));
        auto it = _owner._headers.find(key);
        if (it == _owner._headers.end()) {
            _owner._headers.insert(key, text);
        } else {
            *it += ", " + text;
        }
    }

    void on_header_impl(error_code &ec) override
    {
        // A body is framed by its length or by "chunked" alone: any other coding (or "chunked"
        // with others) is refused, not read as a body that ends somewhere the sender did not mean.
        const auto coding = _owner._headers.constFind("transfer-encoding");
        if (coding != _owner._headers.constEnd() && coding->trimmed().toLower() != "chunked") {
            ec = http::error::bad_transfer_encoding;
        }
    }
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}

    std::size_t on_body_impl(string_view body, error_code &) override
    {
        _owner._body.append(body.data(), static_cast<qsizetype>(body.size()));
        // Returning the full size tells Beast that the whole piece was consumed.
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override {}

    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code &ec) override
    {
        return on_body_impl(body, ec);
    }

    void on_finish_impl(error_code &) override {}

private:
    HttpRequestParser &_owner;
};

HttpRequestParser::HttpRequestParser() : _impl(std::make_unique<Impl>(*this)) {}

HttpRequestParser::~HttpRequestParser() = default;

HttpRequestParser::State HttpRequestParser::feed(QByteArray &input)
{
    while (_state == State::header || _state == State::body) {
        if (input.isEmpty()) {
            break;
        }
        error_code ec;
        const std::size_t used = _impl->put(
            boost::asio::const_buffer(input.constData(), static_cast<std::size_t>(input.size())), ec);
        // Only what the parser used is removed. What stays is an unfinished element, to be fed
        // again with more bytes behind it, or, once the state is done, the start of the next
        // request.
        input.remove(0, static_cast<qsizetype>(used));
        if (ec && ec != http::error::need_more) {
            _state = State::failed;
            _headerTooLarge = ec == http::error::header_limit;
            _error = QString::fromStdString(ec.message());
            break;
        }
        // Also when the parser wants more: the bytes it took may have completed the header (a
        // header and the start of a chunked body in one read) and added body bytes.
        if (_impl->is_done()) {
            _state = State::done;
        } else if (_impl->is_header_done()) {
            _state = State::body;
        }
        // Without progress the loop would spin on the same bytes.
        if (ec == http::error::need_more || used == 0) {
            break;
        }
    }
    return _state;
}

HttpRequestParser::State HttpRequestParser::finish()
{
    // Beast decides whether the end of input may fall here: a body cut short becomes failed. A
    // state of done or failed is left as it is.
    if (_state == State::body) {
        error_code ec;
        _impl->put_eof(ec);
        _state = ec ? State::failed : State::done;
        if (ec) {
            _error = QString::fromStdString(ec.message());
        }
    } else if (_state == State::header) {
        _state = State::failed;
        _error = QStringLiteral("connection closed before the header was complete");
    }
    return _state;
}

bool HttpRequestParser::keepAlive() const
{
    return _impl->is_header_done() && _impl->keep_alive();
}

QByteArray HttpRequestParser::takeBody(qsizetype max)
{
    // Hands the whole buffer over without copying it when it fits; otherwise the first max bytes
    // go out and the rest keeps its order.
    if (_body.size() <= max) {
        return std::exchange(_body, QByteArray());
    }
    QByteArray piece = _body.left(max);
    _body.remove(0, max);
    return piece;
}

qint64 HttpRequestParser::bodyBytesLeft() const
{
    if (_state != State::body || _impl->chunked()) {
        return 0;
    }
    // Beast counts only the bytes it was fed, so those read directly are subtracted: of 1000
    // bytes, 200 fed and 300 read directly leave 800 - 300 = 500. Without a count from Beast the
    // result is 0, and the connection goes through feed().
    const auto left = _impl->content_length_remaining();
    return left ? static_cast<qint64>(*left) - _readDirectly : 0;
}

void HttpRequestParser::bodyReadDirectly(qint64 n)
{
    // The count must not exceed bodyBytesLeft(). Beast never sees these bytes and cannot finish by
    // itself, so the state is set to done here, after which feed() leaves further input alone.
    _readDirectly += n;
    if (bodyBytesLeft() <= 0) {
        _state = State::done;
    }
}

} // namespace kestrelink
