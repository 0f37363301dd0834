/*
 * Decodes bytes as UTF-8 and gives up the whole text if any of it is malformed.
 */
#include "text_codec.h"

#include <QStringDecoder>

namespace kestrelink {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; a stateful decoder would
    // hold it back and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace kestrelink
