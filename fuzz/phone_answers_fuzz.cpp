// Fuzzes the phone's HTTP answers as the transfer client reads them: the bytes up to the close of the
// connection, interim "100 Continue" answers skipped, the body taken by its Content-Length, then the
// JSON rule of the requests and what the offer and the upload make of the answer. The first byte
// chooses the reading: a request's answer, or an upload's (the answer that ends the upload, or one
// that arrived early).
// Checks, besides crashes and leaks (a refused answer throws the client's own errors or the field
// reader's, never the JSON library's):
// - a body is never longer than the bytes that followed the header;
// - an accepted offer has a transfer id;
// - a refused offer or a failed upload always says why.
#include "core/networking/socket_error.h"
#include "features/sending/services/phone_transfer_client.h"
#include "features/sending/services/phone_transfer_error.h"
#include "fuzz_support.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace kestrelink;
using kestrelink::fuzz::require;

namespace {

void offerAnswer(const QByteArray &bytes)
{
    const PhoneTransferClient::HttpMessage message = _parseAnswer(bytes);
    require(message.body.size() <= bytes.size(), "an answer's body is longer than the answer");
    const Json answer = PhoneTransferClient::_answerJson(message.body);
    require(answer.is_object(), "an answer read as something other than an object");
    try {
        const PhoneTransferOffer offer = PhoneTransferClient::_offerFromAnswer(answer);
        require(!offer.transferId().isEmpty(), "an offer was accepted without a transfer id");
    } catch (const PhoneTransferError &error) {
        require(!error.message().trimmed().isEmpty(), "a refused offer does not say why");
    }
}

void uploadAnswer(const QByteArray &bytes, bool early)
{
    const PhoneTransferClient::HttpMessage message = early ? _parseHttp(bytes).message : _parseAnswer(bytes);
    if (const std::optional<QString> failure = _uploadFailure(message)) {
        require(!failure->trimmed().isEmpty(), "a failed upload does not say why");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kestrelink.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > std::size_t{PhoneTransferClient::kMaxAnswerBytes}) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        switch (data[0] % 3) {
        case 0:
            offerAnswer(bytes);
            break;
        case 1:
            uploadAnswer(bytes, false);
            break;
        default:
            uploadAnswer(bytes, true);
            break;
        }
    } catch (const SocketError &) {
        // an answer cut short: the connection's failure
    } catch (const PhoneTransferError &error) {
        require(error.kind() == PhoneTransferError::Kind::format || !error.message().isEmpty(),
                "a refused answer does not say why");
    } catch (const Json::exception &) {
        require(false, "the JSON library's own error came out of the client");
    } catch (const std::runtime_error &error) {
        // a field of the wrong type ("field transferId is not a text")
        require(*error.what() != '\0', "a refused answer does not say why");
    }
    return 0;
}
