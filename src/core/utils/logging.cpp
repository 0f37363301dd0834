/*
 * Defines the logging categories the rest of the program writes to, each with the lowest severity
 * it prints until logging rules say otherwise.
 */
#include "logging.h"

#ifdef QT_NO_DEBUG_OUTPUT
// QT_NO_DEBUG_OUTPUT removes only the debug macros. Starting at warnings also silences qCInfo,
// which that define leaves in the build.
#define KESTRELINK_LOG_LEVEL QtWarningMsg
#else
#define KESTRELINK_LOG_LEVEL QtDebugMsg
#endif

Q_LOGGING_CATEGORY(lcApp, "kestrelink.app", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcPlatform, "kestrelink.platform", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcSecurity, "kestrelink.security", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcSettings, "kestrelink.settings", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcNotify, "kestrelink.notify", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcPairing, "kestrelink.pairing", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcConnection, "kestrelink.connection", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcHttp, "kestrelink.http", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcTransfer, "kestrelink.transfer", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcFtp, "kestrelink.ftp", KESTRELINK_LOG_LEVEL)
Q_LOGGING_CATEGORY(lcUpdates, "kestrelink.updates", KESTRELINK_LOG_LEVEL)

Q_LOGGING_CATEGORY(lcBench, "kestrelink.bench", QtWarningMsg)
