#include "phone_connection.h"

#include "features/pairing/pairing_controller.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

using namespace Qt::StringLiterals;

QString PhoneConnection::stateName() const
{
    static constexpr EnumNames<PhoneConnectionState, 4> kNames(
        PhoneConnectionState::disconnected, {{{PhoneConnectionState::disconnected, u"disconnected"},
                                              {PhoneConnectionState::connecting, u"connecting"},
                                              {PhoneConnectionState::connected, u"connected"},
                                              {PhoneConnectionState::error, u"error"}}});
    return kNames.name(_state);
}

QString PhoneConnection::heading() const
{
    switch (_state) {
    case PhoneConnectionState::connecting:
        return u"Connecting…"_s;
    case PhoneConnectionState::connected:
        return u"Connected to %1"_s.arg(_phoneName.value_or(u"phone"_s));
    case PhoneConnectionState::error:
        return u"Can't accept pairing"_s;
    case PhoneConnectionState::disconnected:
        break;
    }
    return u"Waiting for phone"_s;
}

QString PhoneConnection::supportingText() const
{
    switch (_state) {
    case PhoneConnectionState::connecting:
        return u"Establishing a trusted local connection with your phone."_s;
    case PhoneConnectionState::connected:
        return _detail ? *_detail
                       : u"Ready to receive files from %1."_s.arg(_phoneName.value_or(u"your phone"_s));
    case PhoneConnectionState::error:
        return _detail ? *_detail : u"Pairing is unavailable. Try Refresh code or restart Kestrelink."_s;
    case PhoneConnectionState::disconnected:
        break;
    }
    return u"Find your phone on Nearby, or connect with QR / pairing code."_s;
}

QString PhoneConnection::chipLabel() const
{
    switch (_state) {
    case PhoneConnectionState::connecting:
        return u"Connecting"_s;
    case PhoneConnectionState::connected:
        return u"Connected"_s;
    case PhoneConnectionState::error:
        return u"Error"_s;
    case PhoneConnectionState::disconnected:
        break;
    }
    return u"Not connected"_s;
}

PhoneConnection phoneConnectionFromPairing(const PairingController &controller)
{
    if (const auto &phone = controller.phone().device()) {
        return {PhoneConnectionState::connected,
                phone->name().isEmpty() ? std::nullopt : std::optional(phone->name()),
                controller.errorMessage()};
    }
    switch (controller.phone().status()) {
    case ConnectionStatus::pairing:
        return {PhoneConnectionState::connecting, std::nullopt, std::nullopt};
    case ConnectionStatus::connected:
        return {PhoneConnectionState::connected, std::nullopt, controller.errorMessage()};
    case ConnectionStatus::error:
        return {PhoneConnectionState::error, std::nullopt, controller.errorMessage()};
    case ConnectionStatus::disconnected:
    case ConnectionStatus::waiting:
        break;
    }
    return {PhoneConnectionState::disconnected, std::nullopt, std::nullopt};
}

} // namespace kestrelink
