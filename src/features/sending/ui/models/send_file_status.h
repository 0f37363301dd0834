#pragma once

#include "features/sending/models/phone_outgoing_file.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

namespace kestrelink {

// How one row of the Send Files screen shows its entry's phase: a label, an icon (a name of the
// bundled Material icon font) and the role of its colour in the theme.
class SendFileStatus {
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(SendFileStatus)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString colorRole MEMBER colorRole CONSTANT)

public:
    QString label;
    QString icon;
    QString colorRole;

    static SendFileStatus of(const PhoneOutgoingFile &file);

    bool operator==(const SendFileStatus &) const = default;
};

} // namespace kestrelink
