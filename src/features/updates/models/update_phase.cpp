/*
 * Gives each update phase the text that the updater's `phase` property hands to the screens.
 */
#include "update_phase.h"

#include "core/utils/enum_names.h"

namespace kestrelink {

QString updatePhaseName(UpdatePhase phase)
{
    // The count must match the number of pairs, eight now, so a new phase needs both a pair here
    // and a higher count. Changing a text changes what QML code compares against.
    static constexpr EnumNames<UpdatePhase, 8> kNames(UpdatePhase::idle,
                                                      {{{UpdatePhase::idle, u"idle"},
                                                        {UpdatePhase::checking, u"checking"},
                                                        {UpdatePhase::available, u"available"},
                                                        {UpdatePhase::downloading, u"downloading"},
                                                        {UpdatePhase::ready, u"ready"},
                                                        {UpdatePhase::installing, u"installing"},
                                                        {UpdatePhase::upToDate, u"upToDate"},
                                                        {UpdatePhase::error, u"error"}}});
    return kNames.name(phase);
}

} // namespace kestrelink
