// The fake D-Bus services' meta-objects are compiled here once, for every suite that uses them.
#include "fake_dbus_service.h"
