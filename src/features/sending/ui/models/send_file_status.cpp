/*
 * Maps the phase of a queue entry to the translated label, icon name and colour role of its row.
 */
#include "send_file_status.h"

#include <cmath>

namespace kestrelink {

using namespace Qt::StringLiterals;

SendFileStatus SendFileStatus::of(const PhoneOutgoingFile &file)
{
    switch (file.phase()) {
    case PhoneOutgoingPhase::ready:
        return {tr("Ready", "status of a file waiting to be sent"), u"check_circle"_s, u"success"_s};
    case PhoneOutgoingPhase::sending:
        // Rounded to the nearest whole number, so a progress of 0.426 reads 43. The second percent
        // sign has no digit after it and stays as text.
        return {tr("Sending %1%").arg(std::lround(file.progress() * 100.0)), u"north_east"_s, u"primary"_s};
    case PhoneOutgoingPhase::paused:
        return {tr("Paused", "status of a file whose sending is paused"), u"pause_circle_outline"_s,
                u"warning"_s};
    case PhoneOutgoingPhase::complete:
        return {tr("Sent", "status of a file the phone received"), u"check_circle"_s, u"success"_s};
    // Leaves the switch for the final return, which gives every path a result.
    case PhoneOutgoingPhase::failed:
        break;
    }
    return {tr("Failed", "status of a file that could not be sent"), u"error_outline"_s, u"danger"_s};
}

} // namespace kestrelink
