/*
 * Holds the process's one AppServices, built on the first current() call.
 */
#include "app_services.h"

namespace kestrelink {

AppServices &AppServices::current()
{
    static AppServices services;
    return services;
}

} // namespace kestrelink
