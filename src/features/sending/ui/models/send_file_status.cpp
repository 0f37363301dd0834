#include "send_file_status.h"

#include <cmath>

namespace kestrelink {

using namespace Qt::StringLiterals;

SendFileStatus SendFileStatus::of(const PhoneOutgoingFile &file)
{
    switch (file.phase()) {
    case PhoneOutgoingPhase::ready:
        return {u"Ready"_s, u"check_circle"_s, u"success"_s};
    case PhoneOutgoingPhase::sending:
        return {u"Sending %1%"_s.arg(std::lround(file.progress() * 100.0)), u"north_east"_s, u"primary"_s};
    case PhoneOutgoingPhase::paused:
        return {u"Paused"_s, u"pause_circle_outline"_s, u"warning"_s};
    case PhoneOutgoingPhase::complete:
        return {u"Sent"_s, u"check_circle"_s, u"success"_s};
    case PhoneOutgoingPhase::failed:
        break;
    }
    return {u"Failed"_s, u"error_outline"_s, u"danger"_s};
}

} // namespace kestrelink
