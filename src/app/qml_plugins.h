#pragma once

// The QML modules linked statically into a program that loads the window: include this once in the
// program's main source file.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KestrelinkPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_PhonePlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_SendingPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_PairingPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_HomePlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_ReceivedFilesPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_ConnectionPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_SettingsScreenPlugin)
Q_IMPORT_QML_PLUGIN(Kestrelink_SendFilesPlugin)
