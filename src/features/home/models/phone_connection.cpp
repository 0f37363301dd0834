/*
 * Turns the pairing controller's phone and status into the small value the pairing card shows, and
 * that value into translated text. phoneConnectionFromPairing picks one of four states and, where
 * known, a phone name and a detail line. The heading, supporting text and chip label are then
 * worked out from those three fields at each call, so they follow the language in use at that
 * moment.
 */
#include "phone_connection.h"

#include "features/pairing/pairing_controller.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString PhoneConnection::stateName() const
{
    // These words don't go through tr(), so QML can compare `state` in any language. The 4 is the
    // number of table rows and has to grow with the enum.
    static constexpr EnumNames<PhoneConnectionState, 4> kNames(
        PhoneConnectionState::disconnected, {{{PhoneConnectionState::disconnected, u"disconnected"},
                                              {PhoneConnectionState::connecting, u"connecting"},
                                              {PhoneConnectionState::connected, u"connected"},
                                              {PhoneConnectionState::error, u"error"}}});
    return kNames.name(_state);
}

QString PhoneConnection::heading() const
{
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when a state is added. `disconnected` breaks out to the return below.
    switch (_state) {
    case PhoneConnectionState::connecting:
        return tr("Connecting…");
    case PhoneConnectionState::connected:
        return _phoneName ? tr("Connected to %1").arg(*_phoneName) : tr("Connected to phone");
    case PhoneConnectionState::error:
        return tr("Can't accept pairing");
    case PhoneConnectionState::disconnected:
        break;
    }
    return tr("Waiting for phone");
}

QString PhoneConnection::supportingText() const
{
    switch (_state) {
    case PhoneConnectionState::connecting:
        return tr("Establishing a trusted local connection with your phone.");
    case PhoneConnectionState::connected:
        // The detail wins over both "Ready" lines. A paired phone with the HTTP port taken is such
        // a case: the card says it is connected, and this line explains the port.
        if (_detail) {
            return *_detail;
        }
        return _phoneName ? tr("Ready to receive files from %1.").arg(*_phoneName)
                          : tr("Ready to receive files from your phone.");
    case PhoneConnectionState::error:
        //: "Refresh code" is the button under the pairing code: keep the two the same.
        return _detail ? *_detail : tr("Pairing is unavailable. Try Refresh code or restart Kestrelink.");
    case PhoneConnectionState::disconnected:
        break;
    }
    //: "Nearby" is the pairing method of that name: keep the two the same.
    return tr("Find your phone on Nearby, or connect with QR / pairing code.");
}

QString PhoneConnection::chipLabel() const
{
    switch (_state) {
    case PhoneConnectionState::connecting:
        // The second argument tells translators the context and sets this text apart from the same
        // word elsewhere; it is not displayed.
        return tr("Connecting", "status chip: pairing in progress");
    case PhoneConnectionState::connected:
        return tr("Connected", "status chip: a phone is paired");
    case PhoneConnectionState::error:
        return tr("Error", "status chip: pairing cannot start");
    case PhoneConnectionState::disconnected:
        break;
    }
    return tr("Not connected", "status chip: no phone paired");
}

PhoneConnection phoneConnectionFromPairing(const PairingController &controller)
{
    // A known phone is looked at before the status, so it shows as connected even while the status
    // says something else. An empty name becomes nullopt, which gives "Connected to phone" instead
    // of "Connected to " with nothing after it.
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
    // Waiting and disconnected look the same on the card, and an error message the controller may
    // hold is not passed on for them.
    case ConnectionStatus::disconnected:
    case ConnectionStatus::waiting:
        break;
    }
    return {PhoneConnectionState::disconnected, std::nullopt, std::nullopt};
}

} // namespace kestrelink
