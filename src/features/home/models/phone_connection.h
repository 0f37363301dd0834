/*
 * A value describing the phone connection for QML: a state, an optional phone name and an optional
 * detail, with the display texts derived from them. It is built from the pairing controller by the
 * free function at the end and has no setters, so a change means replacing the whole value.
 */
#pragma once

#include <QCoreApplication>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrelink {

// A forward declaration is enough for the reference parameter below; the .cpp includes the full
// class.
class PairingController;

enum class PhoneConnectionState { disconnected, connecting, connected, error };

// What the pairing card shows of the connection to the phone.
class PhoneConnection {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString state READ stateName CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString supportingText READ supportingText CONSTANT)
    Q_PROPERTY(QString chipLabel READ chipLabel CONSTANT)
    Q_DECLARE_TR_FUNCTIONS(PhoneConnection)

public:
    PhoneConnection() = default;
    PhoneConnection(PhoneConnectionState state, std::optional<QString> phoneName,
                    std::optional<QString> detail)
        : _state(state), _phoneName(std::move(phoneName)), _detail(std::move(detail))
    {
    }

    PhoneConnectionState state() const { return _state; }
    const std::optional<QString> &phoneName() const { return _phoneName; }
    const std::optional<QString> &detail() const { return _detail; }

    QString stateName() const;
    QString heading() const;
    QString supportingText() const;
    // The status chip's label, announced when it changes.
    QString chipLabel() const;

    // Compares state, name and detail, so two values that differ just in their error text are
    // unequal.
    bool operator==(const PhoneConnection &) const = default;

private:
    PhoneConnectionState _state = PhoneConnectionState::disconnected;
    // nullopt means the name is unknown; the texts then speak of "phone" in general.
    std::optional<QString> _phoneName;
    std::optional<QString> _detail;
};

PhoneConnection phoneConnectionFromPairing(const PairingController &controller);

} // namespace kestrelink
