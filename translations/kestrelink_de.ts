<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppProgressBar</name>
    <message>
        <location filename="../src/core/controls/qml/AppProgressBar.qml" line="+11"/>
        <source>In progress</source>
        <translation>In Bearbeitung</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>%1%</source>
        <translation>%1&#xa0;%</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <location filename="../src/app/command_line.cpp" line="+27"/>
        <source>unknown option: %1</source>
        <translation>unbekannte Option: %1</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>%1: no such file</source>
        <translation>%1: Datei nicht gefunden</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1: not a regular file</source>
        <translation>%1: keine reguläre Datei</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1: the file is empty</source>
        <translation>%1: die Datei ist leer</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1: the file cannot be read</source>
        <translation>%1: die Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <location filename="../src/main.cpp" line="+85"/>
        <source>Try kestrelink --help.</source>
        <translation>Weitere Hinweise: kestrelink --help</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>no file to send</source>
        <translation>keine Datei zum Senden</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>the running Kestrelink did not answer; the files may not have reached it</source>
        <translation>das laufende Kestrelink hat nicht geantwortet; die Dateien sind vielleicht nicht angekommen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>the running Kestrelink takes no files from the command line; restart it</source>
        <translation>das laufende Kestrelink nimmt keine Dateien von der Befehlszeile an; starten Sie es neu</translation>
    </message>
</context>
<context>
    <name>ConnectionScreen</name>
    <message>
        <location filename="../src/features/connection/ui/qml/ConnectionScreen.qml" line="+43"/>
        <source>Connection Settings</source>
        <translation>Verbindungseinstellungen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Manage how your desktop connects with your phone.</source>
        <translation>Legen Sie fest, wie sich dieser Computer mit Ihrem Telefon verbindet.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>This device</source>
        <translation>Dieses Gerät</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+5"/>
        <source>Device display name</source>
        <translation>Angezeigter Gerätename</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>This name is shown on your phone.</source>
        <translation>Dieser Name wird auf Ihrem Telefon angezeigt.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Discovery</source>
        <translation>Auffindbarkeit</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Visible on nearby devices</source>
        <translation>Für Geräte in der Nähe sichtbar</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Allow nearby phones to find this PC.</source>
        <translation>Telefone in der Nähe können diesen PC finden.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+6"/>
        <source>Preferred port</source>
        <translation>Bevorzugter Port</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Port used for connections.</source>
        <translation>Der Port für Verbindungen.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Security &amp; confirmations</source>
        <translation>Sicherheit und Bestätigungen</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Require confirmation before accepting files</source>
        <translation>Vor dem Annehmen von Dateien nachfragen</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>You&apos;ll be asked before any file is saved.</source>
        <translation>Sie werden gefragt, bevor eine Datei gespeichert wird.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>FTP Server (Advanced)</source>
        <translation>FTP-Server (erweitert)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Enable FTP server</source>
        <translation>FTP-Server aktivieren</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Allow advanced file transfers via FTP.</source>
        <translation>Erweiterte Dateiübertragungen per FTP erlauben.</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+4"/>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+5"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+5"/>
        <source>Port</source>
        <comment>FTP server port field</comment>
        <translation>Port</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>FTP is less secure than QR/pairing. Use only on trusted networks.</source>
        <translation>FTP ist weniger sicher als die Kopplung per QR-Code oder Code. Verwenden Sie es nur in vertrauenswürdigen Netzwerken.</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Firewall</source>
        <translation>Firewall</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>Reset to defaults</source>
        <translation>Auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <location filename="../src/features/settings/services/desktop_notifier.cpp" line="+28"/>
        <source>File received: %1</source>
        <translation>Datei empfangen: %1</translation>
    </message>
</context>
<context>
    <name>DesktopStatusBar</name>
    <message>
        <location filename="../src/app/qml/shell/DesktopStatusBar.qml" line="+46"/>
        <location line="+9"/>
        <source>Open folder</source>
        <comment>status bar: open the save folder</comment>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Settings</source>
        <comment>status bar: go to the Settings screen</comment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>DropZone</name>
    <message>
        <location filename="../src/features/sending/ui/views/DropZone.qml" line="+34"/>
        <source>Choose files to send</source>
        <translation>Dateien zum Senden auswählen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Drag &amp; drop files here</source>
        <translation>Dateien hierher ziehen und ablegen</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Click this area or use Choose Files</source>
        <translation>Klicken Sie auf diese Fläche oder auf „Dateien auswählen“</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Choose Files</source>
        <translation>Dateien auswählen</translation>
    </message>
</context>
<context>
    <name>FileRow</name>
    <message>
        <location filename="../src/features/sending/ui/views/FileRow.qml" line="+74"/>
        <source>Remove</source>
        <comment>tooltip: take the file off the list to send</comment>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>FirewallPort</name>
    <message>
        <location filename="../src/features/connection/models/firewall_port.cpp" line="+39"/>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
</context>
<context>
    <name>IncomingPairRequestDialog</name>
    <message>
        <location filename="../src/features/home/qml/IncomingPairRequestDialog.qml" line="+22"/>
        <source>Connection request</source>
        <translation>Verbindungsanfrage</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 wants to connect to this computer.</source>
        <translation>%1 möchte sich mit diesem Computer verbinden.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Accept only if you recognize this phone on your Wi-Fi.</source>
        <translation>Nehmen Sie nur an, wenn Sie dieses Telefon in Ihrem WLAN wiedererkennen.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Reject</source>
        <comment>button: refuse the phone&apos;s pairing request</comment>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Accept</source>
        <comment>button: pair with the phone that asks</comment>
        <translation>Annehmen</translation>
    </message>
</context>
<context>
    <name>IncomingTransferMiniCard</name>
    <message>
        <location filename="../src/features/transfer/qml/IncomingTransferMiniCard.qml" line="+72"/>
        <source>Expand</source>
        <comment>tooltip: bring back the transfer window</comment>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Accept</source>
        <comment>button: accept the incoming file</comment>
        <translation>Annehmen</translation>
    </message>
</context>
<context>
    <name>IncomingTransferTexts</name>
    <message>
        <location filename="../src/features/transfer/models/incoming_transfer_texts.cpp" line="+52"/>
        <source>Transfer complete</source>
        <translation>Übertragung abgeschlossen</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+32"/>
        <source>Transfer cancelled</source>
        <translation>Übertragung abgebrochen</translation>
    </message>
    <message>
        <location line="-29"/>
        <source>Transfer paused</source>
        <translation>Übertragung pausiert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Incoming transfer</source>
        <translation>Eingehende Übertragung</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Waiting for you to accept…</source>
        <translation>Wartet auf Ihre Bestätigung …</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paused — waiting for the phone to resume</source>
        <translation>Pausiert – wartet, bis das Telefon fortsetzt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Receiving file...</source>
        <translation>Datei wird empfangen …</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Resume on your phone to continue</source>
        <translation>Setzen Sie die Übertragung auf Ihrem Telefon fort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 remaining</source>
        <translation>Noch %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 (%2) from %3</source>
        <translation>%1 (%2) von %3</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 stopped sending this file.</source>
        <translation>%1 hat das Senden dieser Datei abgebrochen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file was not saved.</source>
        <translation>Die Datei wurde nicht gespeichert.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Transfer failed</source>
        <translation>Übertragung fehlgeschlagen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>This computer could not save the file from %1.</source>
        <translation>Dieser Computer konnte die Datei von %1 nicht speichern.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The disk is full. Free some space, then send the file again.</source>
        <translation>Der Datenträger ist voll. Geben Sie Speicherplatz frei und senden Sie die Datei dann erneut.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file could not be written to the save folder.</source>
        <translation>Die Datei konnte nicht in den Speicherordner geschrieben werden.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 · stopped at %2%</source>
        <translation>%1 · bei %2&#xa0;% angehalten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Waiting for you to accept · from %1</source>
        <translation>Wartet auf Ihre Bestätigung · von %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paused · from %1</source>
        <translation>Pausiert · von %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Receiving from %1 · %2</source>
        <translation>Empfang von %1 · %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Action needed</source>
        <translation>Aktion erforderlich</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Paused on phone</source>
        <translation>Auf dem Telefon pausiert</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Tap to review</source>
        <translation>Zum Prüfen klicken</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Waiting to resume</source>
        <translation>Wartet auf Fortsetzung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 left</source>
        <translation>Noch %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Almost done</source>
        <translation>Fast fertig</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Decline</source>
        <comment>tooltip: refuse the incoming file</comment>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <comment>tooltip: stop the incoming transfer</comment>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>IncomingTransferWindow</name>
    <message>
        <location filename="../src/features/transfer/qml/IncomingTransferWindow.qml" line="+75"/>
        <source>Transfer settings</source>
        <translation>Übertragungseinstellungen</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Minimize</source>
        <comment>tooltip: minimise the transfer window to a card</comment>
        <translation>Minimieren</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Close</source>
        <comment>tooltip: close the transfer window or decline the file</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>From</source>
        <comment>label above the name of the phone that sends the file</comment>
        <translation>Von</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Strong connection</source>
        <translation>Starke Verbindung</translation>
    </message>
    <message>
        <location line="+90"/>
        <source>Auto-accept is ON. Incoming files start right away.</source>
        <translation>Automatisches Annehmen ist EIN. Eingehende Dateien werden sofort übertragen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Auto-accept is OFF. You&apos;ll be asked to confirm.</source>
        <translation>Automatisches Annehmen ist AUS. Sie werden um Bestätigung gebeten.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Change in settings</source>
        <translation>In den Einstellungen ändern</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Decline</source>
        <comment>button: refuse the incoming file</comment>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Accept</source>
        <comment>button: accept the incoming file</comment>
        <translation>Annehmen</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Transfer completed</source>
        <translation>Übertragung abgeschlossen</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Saved to</source>
        <comment>label above the folder the file was saved in</comment>
        <translation>Gespeichert in</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Open folder</source>
        <comment>button: open the folder the file was saved in</comment>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Don&apos;t show for files under 5 MB</source>
        <translation>Bei Dateien unter 5 MB nicht anzeigen</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Skip this completion window when an accepted file is smaller than 5 MB.</source>
        <translation>Dieses Abschlussfenster nicht anzeigen, wenn eine angenommene Datei kleiner als 5 MB ist.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Close</source>
        <comment>button: close the completed transfer</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Nothing was saved on this computer.</source>
        <translation>Auf diesem Computer wurde nichts gespeichert.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>OK</source>
        <comment>button: close the cancelled transfer</comment>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>KestrelinkSidebar</name>
    <message>
        <location filename="../src/app/qml/shell/KestrelinkSidebar.qml" line="+32"/>
        <source>Desktop</source>
        <comment>sidebar: under the product name</comment>
        <translation>Desktop</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Home</source>
        <comment>sidebar: the Home screen</comment>
        <translation>Start</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Received Files</source>
        <translation>Empfangene Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Files</source>
        <translation>Dateien senden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Connection</source>
        <comment>sidebar: the Connection screen</comment>
        <translation>Verbindung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Settings</source>
        <comment>sidebar: the Settings screen</comment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ready</source>
        <comment>sidebar: the app is running</comment>
        <translation>Bereit</translation>
    </message>
</context>
<context>
    <name>KestrelinkUpdateDialog</name>
    <message>
        <location filename="../src/features/settings/ui/qml/KestrelinkUpdateDialog.qml" line="+75"/>
        <source>Later</source>
        <comment>button: close the update dialog without updating</comment>
        <translation>Später</translation>
    </message>
</context>
<context>
    <name>NearbyDevicesPanel</name>
    <message>
        <location filename="../src/features/home/qml/NearbyDevicesPanel.qml" line="+21"/>
        <source>Nearby phones</source>
        <translation>Telefone in der Nähe</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Scanning…</source>
        <translation>Suche läuft …</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Refresh</source>
        <comment>button: scan for nearby phones again</comment>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Find a phone running Kestrelink on this Wi-Fi, then connect. The phone will ask to Accept or Reject.</source>
        <extracomment>&quot;Accept&quot; and &quot;Reject&quot; are the buttons the phone shows.</extracomment>
        <translation>Suchen Sie ein Telefon, auf dem Kestrelink in diesem WLAN läuft, und verbinden Sie es. Auf dem Telefon wählen Sie dann „Annehmen“ oder „Ablehnen“.</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>No phones found yet. Open Kestrelink on your phone and keep it on the same Wi-Fi, then tap Refresh.</source>
        <extracomment>&quot;Refresh&quot; is the button above this list: keep the two the same.</extracomment>
        <translation>Noch keine Telefone gefunden. Öffnen Sie Kestrelink auf Ihrem Telefon, lassen Sie es im selben WLAN und klicken Sie dann auf „Aktualisieren“.</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Connected</source>
        <comment>nearby phone: the one paired now</comment>
        <translation>Verbunden</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Connect</source>
        <comment>button: ask this nearby phone to pair</comment>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>PairedDevicesDialog</name>
    <message>
        <location filename="../src/features/settings/ui/qml/PairedDevicesDialog.qml" line="+10"/>
        <source>Paired devices</source>
        <translation>Gekoppelte Geräte</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>No phone is paired right now.</source>
        <translation>Zurzeit ist kein Telefon gekoppelt.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Unpair</source>
        <comment>button: unpair the listed phone</comment>
        <translation>Kopplung aufheben</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Close</source>
        <comment>button: close the paired devices dialog</comment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PairingCodePanel</name>
    <message>
        <location filename="../src/features/home/qml/PairingCodePanel.qml" line="+22"/>
        <source>Pairing code</source>
        <translation>Kopplungscode</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Enter this code on your phone</source>
        <translation>Geben Sie diesen Code auf Ihrem Telefon ein</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Pairing code %1</source>
        <translation>Kopplungscode %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Refresh code</source>
        <translation>Code erneuern</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>This code will expire in %1</source>
        <translation>Dieser Code läuft in %1 ab</translation>
    </message>
</context>
<context>
    <name>PairingHelpDialog</name>
    <message>
        <location filename="../src/features/home/qml/PairingHelpDialog.qml" line="+8"/>
        <source>How pairing works</source>
        <translation>So funktioniert die Kopplung</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Use Nearby to find phones on this Wi-Fi, or pair with the QR code or 6-digit code. Nearby connections ask for Accept or Reject — no code needed. Files stay on your network and are not uploaded to the cloud.</source>
        <extracomment>&quot;Nearby&quot;, &quot;Accept&quot; and &quot;Reject&quot; name the pairing method and the buttons of a request: keep them as those read.</extracomment>
        <translation>Mit „In der Nähe“ finden Sie Telefone in diesem WLAN; alternativ koppeln Sie per QR-Code oder sechsstelligem Code. Verbindungen über „In der Nähe“ bestätigen Sie mit „Annehmen“ oder „Ablehnen“ – ganz ohne Code. Ihre Dateien bleiben in Ihrem Netzwerk und werden nicht in die Cloud hochgeladen.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Close</source>
        <comment>button: close the dialog</comment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PairingHomeCard</name>
    <message>
        <location filename="../src/features/home/qml/PairingHomeCard.qml" line="+69"/>
        <source>Disconnect</source>
        <comment>button: unpair the connected phone</comment>
        <translation>Trennen</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>How pairing works</source>
        <translation>So funktioniert die Kopplung</translation>
    </message>
</context>
<context>
    <name>PairingMethodSelector</name>
    <message>
        <location filename="../src/features/home/qml/PairingMethodSelector.qml" line="+42"/>
        <source>Nearby</source>
        <comment>pairing method: phones found on the network</comment>
        <translation>In der Nähe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QR Code</source>
        <translation>QR-Code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pairing Code</source>
        <translation>Kopplungscode</translation>
    </message>
</context>
<context>
    <name>PhoneConnection</name>
    <message>
        <location filename="../src/features/home/models/phone_connection.cpp" line="+23"/>
        <source>Connecting…</source>
        <translation>Verbindung wird hergestellt …</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Connected to phone</source>
        <translation>Mit Telefon verbunden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Can&apos;t accept pairing</source>
        <translation>Kopplung nicht möglich</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Waiting for phone</source>
        <translation>Warten auf Telefon</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Establishing a trusted local connection with your phone.</source>
        <translation>Eine vertrauenswürdige lokale Verbindung zu Ihrem Telefon wird hergestellt.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Ready to receive files from %1.</source>
        <translation>Bereit, Dateien von %1 zu empfangen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ready to receive files from your phone.</source>
        <translation>Bereit, Dateien von Ihrem Telefon zu empfangen.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pairing is unavailable. Try Refresh code or restart Kestrelink.</source>
        <extracomment>&quot;Refresh code&quot; is the button under the pairing code: keep the two the same.</extracomment>
        <translation>Die Kopplung ist nicht verfügbar. Versuchen Sie „Code erneuern“ oder starten Sie Kestrelink neu.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Find your phone on Nearby, or connect with QR / pairing code.</source>
        <extracomment>&quot;Nearby&quot; is the pairing method of that name: keep the two the same.</extracomment>
        <translation>Suchen Sie Ihr Telefon unter „In der Nähe“ oder verbinden Sie es per QR-Code oder Kopplungscode.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Connecting</source>
        <comment>status chip: pairing in progress</comment>
        <translation>Wird verbunden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Connected</source>
        <comment>status chip: a phone is paired</comment>
        <translation>Verbunden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error</source>
        <comment>status chip: pairing cannot start</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Not connected</source>
        <comment>status chip: no phone paired</comment>
        <translation>Nicht verbunden</translation>
    </message>
</context>
<context>
    <name>PhoneStatusPill</name>
    <message>
        <location filename="../src/features/sending/ui/views/PhoneStatusPill.qml" line="+17"/>
        <source>Phone: %1</source>
        <translation>Telefon: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Phone:</source>
        <translation>Telefon:</translation>
    </message>
</context>
<context>
    <name>PrivacyDialog</name>
    <message>
        <location filename="../src/app/qml/shell/PrivacyDialog.qml" line="+8"/>
        <source>Local-first transfer</source>
        <translation>Lokale Übertragung</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kestrelink moves files from your phone to this computer over your local network. Nothing is uploaded to Kestrelink servers.</source>
        <translation>Kestrelink überträgt Dateien über Ihr lokales Netzwerk von Ihrem Telefon auf diesen Computer. Nichts wird auf Kestrelink-Server hochgeladen.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Close</source>
        <comment>button: close the dialog</comment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PrivacyNotice</name>
    <message>
        <location filename="../src/app/qml/shell/PrivacyNotice.qml" line="+29"/>
        <source>Files stay on your network. Nothing uploads to the cloud.</source>
        <translation>Dateien bleiben in Ihrem Netzwerk. Nichts wird in die Cloud hochgeladen.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Learn more</source>
        <comment>button: open the privacy note</comment>
        <translation>Mehr erfahren</translation>
    </message>
</context>
<context>
    <name>QrPairingPanel</name>
    <message>
        <location filename="../src/features/home/qml/QrPairingPanel.qml" line="+18"/>
        <source>Pairing QR code</source>
        <translation>QR-Code zum Koppeln</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Generating pairing code…</source>
        <translation>Kopplungscode wird erstellt …</translation>
    </message>
</context>
<context>
    <name>ReceivedFileRow</name>
    <message>
        <location filename="../src/features/home/qml/ReceivedFileRow.qml" line="+44"/>
        <source>Name</source>
        <comment>recent files column: the file&apos;s name</comment>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Type</source>
        <comment>recent files column: the kind of file</comment>
        <translation>Typ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Size</source>
        <comment>recent files column: the file&apos;s size</comment>
        <translation>Größe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>From</source>
        <comment>recent files column: the phone it came from</comment>
        <translation>Von</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Received</source>
        <comment>recent files column: when it arrived</comment>
        <translation>Empfangen</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Status</source>
        <comment>recent files column: how the transfer ended</comment>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Completed</source>
        <comment>recent files status: the file arrived whole</comment>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>More actions</source>
        <translation>Weitere Aktionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>More actions %1</source>
        <translation>Weitere Aktionen für %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Show in folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show in folder %1</source>
        <translation>%1 im Ordner anzeigen</translation>
    </message>
</context>
<context>
    <name>ReceivedFilesScreen</name>
    <message>
        <location filename="../src/features/received_files/qml/ReceivedFilesScreen.qml" line="+40"/>
        <source>Received Files</source>
        <translation>Empfangene Dateien</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>All files you&apos;ve received from your phone.</source>
        <translation>Alle Dateien, die Sie von Ihrem Telefon empfangen haben.</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+2"/>
        <source>Search</source>
        <comment>placeholder: search the received files</comment>
        <translation>Suchen</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Filter files</source>
        <translation>Dateien filtern</translation>
    </message>
    <message>
        <location line="+177"/>
        <source>No files yet.</source>
        <translation>Noch keine Dateien.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Send a scan or any file from your phone. It will appear here.</source>
        <translation>Senden Sie einen Scan oder eine andere Datei von Ihrem Telefon. Sie erscheint dann hier.</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+64"/>
        <source>How to send files</source>
        <translation>So senden Sie Dateien</translation>
    </message>
    <message>
        <location line="-35"/>
        <source>Delete file?</source>
        <translation>Datei löschen?</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Delete</source>
        <comment>button: delete the received file</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cancel</source>
        <comment>button: keep the received file</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>1. Pair your phone with this PC from the Connection or Home tab.
2. Scan a document on your phone.
3. Tap Save &amp; Send to Desktop.
4. Accept the transfer here — the file will appear in this list.</source>
        <translation>1. Koppeln Sie Ihr Telefon unter „Verbindung“ oder „Start“ mit diesem PC.
2. Scannen Sie ein Dokument auf Ihrem Telefon.
3. Tippen Sie auf „Speichern und an Desktop senden“.
4. Nehmen Sie die Übertragung hier an – die Datei erscheint dann in dieser Liste.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Got it</source>
        <translation>Verstanden</translation>
    </message>
</context>
<context>
    <name>ReceivedFilesTableRow</name>
    <message>
        <location filename="../src/features/received_files/qml/ReceivedFilesTableRow.qml" line="+64"/>
        <source>Preview</source>
        <comment>column title: the file&apos;s picture</comment>
        <translation>Vorschau</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Name</source>
        <comment>column title</comment>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>New</source>
        <comment>pill on a file not opened yet</comment>
        <translation>Neu</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Remove favorite</source>
        <translation>Aus Favoriten entfernen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Add favorite</source>
        <translation>Zu Favoriten hinzufügen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Remove favorite %1</source>
        <translation>%1 aus Favoriten entfernen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Add favorite %1</source>
        <translation>%1 zu Favoriten hinzufügen</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Type</source>
        <comment>column title</comment>
        <translation>Typ</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Size</source>
        <comment>column title</comment>
        <translation>Größe</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Received</source>
        <comment>column title: when the file arrived</comment>
        <translation>Empfangen</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>From</source>
        <comment>column title: the phone that sent the file</comment>
        <translation>Von</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Open</source>
        <comment>tooltip: open the received file</comment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Show in folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show in folder %1</source>
        <translation>%1 im Ordner anzeigen</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Delete</source>
        <comment>tooltip: delete the received file</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
</context>
<context>
    <name>RecentFilesPanel</name>
    <message>
        <location filename="../src/features/home/qml/RecentFilesPanel.qml" line="+19"/>
        <source>Recent received files</source>
        <translation>Zuletzt empfangene Dateien</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>View all</source>
        <comment>button: open Received Files</comment>
        <translation>Alle anzeigen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>No files received yet</source>
        <translation>Noch keine Dateien empfangen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Send a scan from your phone and it will appear here.</source>
        <translation>Senden Sie einen Scan von Ihrem Telefon – er erscheint dann hier.</translation>
    </message>
</context>
<context>
    <name>SaveFolderSection</name>
    <message>
        <location filename="../src/features/home/qml/SaveFolderSection.qml" line="+14"/>
        <source>Save folder</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Change</source>
        <comment>button: choose another save folder</comment>
        <translation>Ändern</translation>
    </message>
</context>
<context>
    <name>SelectedFilesCard</name>
    <message>
        <location filename="../src/features/sending/ui/views/SelectedFilesCard.qml" line="+23"/>
        <source>Files</source>
        <comment>title of the list of files to send</comment>
        <translation>Dateien</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Add</source>
        <comment>button: add files to the list to send</comment>
        <translation>Hinzufügen</translation>
    </message>
</context>
<context>
    <name>SendFileStatus</name>
    <message>
        <location filename="../src/features/sending/ui/models/send_file_status.cpp" line="+13"/>
        <source>Ready</source>
        <comment>status of a file waiting to be sent</comment>
        <translation>Bereit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sending %1%</source>
        <translation>Wird gesendet: %1&#xa0;%</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Paused</source>
        <comment>status of a file whose sending is paused</comment>
        <translation>Pausiert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sent</source>
        <comment>status of a file the phone received</comment>
        <translation>Gesendet</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Failed</source>
        <comment>status of a file that could not be sent</comment>
        <translation>Fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>SendFilesPage</name>
    <message>
        <location filename="../src/features/sending/ui/models/send_files_page.cpp" line="+15"/>
        <location filename="../src/features/sending/ui/models/send_files_page.h" line="+49"/>
        <source>Phone</source>
        <comment>the phone&apos;s name while none is paired</comment>
        <translation>Telefon</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Connected · %1</source>
        <translation>Verbunden · %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Not connected · %1</source>
        <translation>Nicht verbunden · %1</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sending to %1</source>
        <translation>Wird an %1 gesendet</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Waiting for %1</source>
        <translation>Warten auf %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Paused</source>
        <comment>title: sending to the phone is paused</comment>
        <translation>Pausiert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>All files sent</source>
        <translation>Alle Dateien gesendet</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ready to send</source>
        <translation>Bereit zum Senden</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Connect a phone to send</source>
        <translation>Verbinden Sie ein Telefon, um zu senden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Waiting for %1 — sending resumes when it is back</source>
        <translation>Warten auf %1 – das Senden wird fortgesetzt, sobald es wieder erreichbar ist</translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>%1 of %n file(s)</source>
        <comment>files sent of the batch</comment>
        <translation>
            <numerusform>%1 von %n Datei</numerusform>
            <numerusform>%1 von %n Dateien</numerusform>
        </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>File %1 of %2</source>
        <comment>the file being sent, and how many there are</comment>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 of %2</source>
        <comment>bytes sent of the total size</comment>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Sending…</source>
        <translation>Wird gesendet …</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Resume</source>
        <comment>button: resume sending to the phone</comment>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Files</source>
        <comment>button: send the files to the phone</comment>
        <translation>Dateien senden</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 of %2 · %3</source>
        <comment>bytes sent of the file&apos;s size, then its type</comment>
        <translation>%1 von %2 · %3</translation>
    </message>
</context>
<context>
    <name>SendFilesScreen</name>
    <message>
        <location filename="../src/features/sending/ui/views/SendFilesScreen.qml" line="+43"/>
        <source>Send Files</source>
        <comment>title of the Send Files screen</comment>
        <translation>Dateien senden</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Drag files here or choose files to send to your phone.</source>
        <translation>Ziehen Sie Dateien hierher oder wählen Sie Dateien aus, die Sie an Ihr Telefon senden möchten.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Stop waiting</source>
        <translation>Nicht mehr warten</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Reset list</source>
        <translation>Liste zurücksetzen</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Pause</source>
        <comment>button: pause sending to the phone</comment>
        <translation>Pausieren</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <location filename="../src/features/settings/ui/qml/SettingsScreen.qml" line="+53"/>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Manage app, connection, and transfer preferences.</source>
        <translation>Verwalten Sie die Einstellungen für App, Verbindung und Übertragungen.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Search settings</source>
        <translation>Einstellungen durchsuchen</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Appearance</source>
        <translation>Erscheinungsbild</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Theme</source>
        <translation>Design</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Applies instantly. System follows your OS appearance.</source>
        <translation>Wird sofort übernommen. „System“ folgt dem Erscheinungsbild Ihres Betriebssystems.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Accent color</source>
        <translation>Akzentfarbe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brand color used across the desktop app.</source>
        <translation>Die Markenfarbe, die überall in der Desktop-App verwendet wird.</translation>
    </message>
    <message>
        <location line="+34"/>
        <location line="+4"/>
        <source>Desktop notifications</source>
        <translation>Desktop-Benachrichtigungen</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Show notifications for activity and transfers.</source>
        <translation>Benachrichtigungen zu Aktivitäten und Übertragungen anzeigen.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Transfers</source>
        <translation>Übertragungen</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+13"/>
        <source>Save folder</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Where received files are stored.</source>
        <translation>Hier werden empfangene Dateien gespeichert.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Change</source>
        <comment>button: choose another save folder</comment>
        <translation>Ändern</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+4"/>
        <source>Auto-accept from trusted devices</source>
        <translation>Von vertrauenswürdigen Geräten automatisch annehmen</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Automatically accept transfers from trusted devices.</source>
        <translation>Übertragungen von vertrauenswürdigen Geräten automatisch annehmen.</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+4"/>
        <source>Show notification after receive</source>
        <translation>Nach dem Empfang benachrichtigen</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Notify when a file has been received.</source>
        <translation>Eine Benachrichtigung anzeigen, wenn eine Datei empfangen wurde.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Security &amp; Privacy</source>
        <translation>Sicherheit und Datenschutz</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Files stay on your network</source>
        <translation>Dateien bleiben in Ihrem Netzwerk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink does not upload your files to any cloud.</source>
        <translation>Kestrelink lädt Ihre Dateien in keine Cloud hoch.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No cloud upload</source>
        <translation>Kein Hochladen in die Cloud</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transfers go directly between your phone and this computer over your local network.</source>
        <translation>Übertragungen laufen über Ihr lokales Netzwerk direkt zwischen Ihrem Telefon und diesem Computer.</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+15"/>
        <source>Manage paired devices</source>
        <translation>Gekoppelte Geräte verwalten</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>About</source>
        <comment>settings section: version and updates</comment>
        <translation>Über Kestrelink</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>App version</source>
        <translation>App-Version</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Check for updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Reset to defaults</source>
        <translation>Auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
</context>
<context>
    <name>Spinner</name>
    <message>
        <location filename="../src/core/controls/qml/Spinner.qml" line="+11"/>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
</context>
<context>
    <name>ThemeSegments</name>
    <message>
        <location filename="../src/features/settings/ui/qml/ThemeSegments.qml" line="+11"/>
        <source>Light</source>
        <comment>theme mode</comment>
        <translation>Hell</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dark</source>
        <comment>theme mode</comment>
        <translation>Dunkel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System</source>
        <comment>theme mode: follow the system</comment>
        <translation>System</translation>
    </message>
</context>
<context>
    <name>TransferSettingsDialog</name>
    <message>
        <location filename="../src/features/transfer/qml/TransferSettingsDialog.qml" line="+10"/>
        <source>Transfer settings</source>
        <translation>Übertragungseinstellungen</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+11"/>
        <source>Auto-accept incoming files</source>
        <translation>Eingehende Dateien automatisch annehmen</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Skip the Accept button for paired phones.</source>
        <translation>Für gekoppelte Telefone entfällt die Schaltfläche „Annehmen“.</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+3"/>
        <source>Don&apos;t show for files under 5 MB</source>
        <translation>Bei Dateien unter 5 MB nicht anzeigen</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Close</source>
        <comment>button: close the transfer settings</comment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>kestrelink::ConnectionScreenModel</name>
    <message>
        <location filename="../src/features/connection/ui/connection_screen_model.cpp" line="+51"/>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Hide password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>No keyring is available: the FTP password is kept only until you quit Kestrelink. Install and unlock a keyring (such as GNOME Keyring or KWallet) to keep it.</source>
        <translation>Es ist kein Schlüsselbund verfügbar: Das FTP-Passwort bleibt nur erhalten, bis Sie Kestrelink beenden. Installieren und entsperren Sie einen Schlüsselbund (etwa GNOME Keyring oder KWallet), um es dauerhaft zu speichern.</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Could not apply settings: %1</source>
        <translation>Die Einstellungen konnten nicht übernommen werden: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Connection settings saved</source>
        <translation>Verbindungseinstellungen gespeichert</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Connection settings reset to defaults</source>
        <translation>Verbindungseinstellungen auf Standardwerte zurückgesetzt</translation>
    </message>
</context>
<context>
    <name>kestrelink::DesktopUpdater</name>
    <message>
        <location filename="../src/features/updates/services/desktop_updater.cpp" line="+43"/>
        <source>Could not check for updates. Check your internet connection.</source>
        <translation>Es konnte nicht nach Updates gesucht werden. Prüfen Sie Ihre Internetverbindung.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No installer is available for this computer.</source>
        <translation>Für diesen Computer ist kein Installationsprogramm verfügbar.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not download the update. Publish the installer on the CDN and try again.</source>
        <translation>Das Update konnte nicht heruntergeladen werden. Veröffentlichen Sie das Installationsprogramm im CDN und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download the update before installing.</source>
        <translation>Laden Sie das Update vor der Installation herunter.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not open the installer.</source>
        <translation>Das Installationsprogramm konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Version %1 is listed, but the installer is not published on the CDN yet.</source>
        <translation>Version %1 ist angekündigt, aber das Installationsprogramm ist noch nicht im CDN veröffentlicht.</translation>
    </message>
</context>
<context>
    <name>kestrelink::FileType</name>
    <message>
        <location filename="../src/features/transfer/models/file_type.cpp" line="+76"/>
        <source>PDF Document</source>
        <translation>PDF-Dokument</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Word Document</source>
        <translation>Word-Dokument</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Spreadsheet</source>
        <translation>Tabelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Presentation</source>
        <translation>Präsentation</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Text File</source>
        <translation>Textdatei</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Android App</source>
        <translation>Android-App</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
</context>
<context>
    <name>kestrelink::FirewallRowModel</name>
    <message>
        <location filename="../src/features/connection/ui/firewall_row_model.cpp" line="+47"/>
        <location line="+2"/>
        <source>Allow Kestrelink through Windows Firewall</source>
        <translation>Kestrelink in der Windows-Firewall zulassen</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Make sure Kestrelink is allowed to receive connections.</source>
        <translation>Stellen Sie sicher, dass Kestrelink Verbindungen annehmen darf.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Checking the firewall…</source>
        <translation>Firewall wird geprüft …</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Looking for a firewall that could turn phones away.</source>
        <translation>Es wird nach einer Firewall gesucht, die Telefone abweisen könnte.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No firewall is blocking incoming connections.</source>
        <translation>Keine Firewall blockiert eingehende Verbindungen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink found no active firewall on this computer.</source>
        <translation>Kestrelink hat auf diesem Computer keine aktive Firewall gefunden.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+8"/>
        <location line="+30"/>
        <source>Check again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>The firewall lets phones through</source>
        <translation>Die Firewall lässt Telefone durch</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>firewalld opens the ports Kestrelink uses in the zone &quot;%1&quot;.</source>
        <translation>firewalld öffnet die von Kestrelink genutzten Ports in der Zone „%1“.</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+8"/>
        <location line="+8"/>
        <source>The firewall may block phones</source>
        <translation>Die Firewall blockiert möglicherweise Telefone</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>firewalld does not open %1 in the zone &quot;%2&quot;. Opening them asks for your password.</source>
        <translation>firewalld öffnet %1 in der Zone „%2“ nicht. Zum Öffnen wird Ihr Passwort abgefragt.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opening ports…</source>
        <translation>Ports werden geöffnet …</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Open ports</source>
        <translation>Ports öffnen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>ufw is active. To let phones reach Kestrelink, open %1 with these commands:</source>
        <translation>ufw ist aktiv. Damit Telefone Kestrelink erreichen, öffnen Sie %1 mit diesen Befehlen:</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+19"/>
        <source>Copy commands</source>
        <translation>Befehle kopieren</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, accept %2, for example with these commands (add the same rules to %1 to keep them after a restart):</source>
        <translation>Die nftables-Regeln in %1 weisen eingehende Verbindungen ab. Damit Telefone Kestrelink erreichen, lassen Sie %2 zu, zum Beispiel mit diesen Befehlen (ergänzen Sie dieselben Regeln in %1, damit sie nach einem Neustart erhalten bleiben):</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, accept %2 in its input chain.</source>
        <translation>Die nftables-Regeln in %1 weisen eingehende Verbindungen ab. Damit Telefone Kestrelink erreichen, lassen Sie %2 in der dortigen input-Kette zu.</translation>
    </message>
    <message>
        <location line="+96"/>
        <source>Could not open firewall settings on this system.</source>
        <translation>Die Firewall-Einstellungen konnten auf diesem System nicht geöffnet werden.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The firewall now lets phones reach Kestrelink (zone &quot;%1&quot;).</source>
        <translation>Die Firewall lässt Telefone jetzt zu Kestrelink durch (Zone „%1“).</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The ports were not opened: the firewall change was not authorised.</source>
        <translation>Die Ports wurden nicht geöffnet: Die Änderung an der Firewall wurde nicht autorisiert.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The ports were not opened: %1</source>
        <translation>Die Ports wurden nicht geöffnet: %1</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Commands copied. Paste them in a terminal.</source>
        <translation>Befehle kopiert. Fügen Sie sie in ein Terminal ein.</translation>
    </message>
</context>
<context>
    <name>kestrelink::HomeScreenModel</name>
    <message>
        <location filename="../src/features/home/home_screen_model.cpp" line="+89"/>
        <source>The code changed after several wrong attempts.</source>
        <translation>Der Code wurde nach mehreren falschen Versuchen geändert.</translation>
    </message>
    <message>
        <location line="+120"/>
        <source>Could not save the folder setting.</source>
        <translation>Die Ordnereinstellung konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Save folder updated</source>
        <translation>Speicherordner geändert</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>File path is not available yet.</source>
        <translation>Der Dateipfad ist noch nicht verfügbar.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Could not open the folder for this file.</source>
        <translation>Der Ordner dieser Datei konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>kestrelink::IncomingTransfers</name>
    <message>
        <location filename="../src/features/transfer/services/incoming_transfers.cpp" line="+112"/>
        <source>Not enough space: needs %1, %2 free</source>
        <translation>Nicht genug Speicherplatz: %1 benötigt, %2 frei</translation>
    </message>
</context>
<context>
    <name>kestrelink::NearbyPairing</name>
    <message>
        <location filename="../src/features/pairing/services/nearby_pairing.cpp" line="+205"/>
        <source>Disconnect the current phone before pairing another.</source>
        <translation>Trennen Sie das aktuelle Telefon, bevor Sie ein anderes koppeln.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Desktop is not ready yet. Try again.</source>
        <translation>Der Desktop ist noch nicht bereit. Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Waiting for %1 to accept…</source>
        <translation>Warten, bis %1 annimmt …</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Connection request expired. Try again.</source>
        <translation>Die Verbindungsanfrage ist abgelaufen. Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 rejected the connection.</source>
        <translation>%1 hat die Verbindung abgelehnt.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No response from %1. Keep Kestrelink open on the phone and try again.</source>
        <translation>Keine Antwort von %1. Lassen Sie Kestrelink auf dem Telefon geöffnet und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location line="+89"/>
        <source>Could not scan nearby devices.</source>
        <translation>Die Suche nach Geräten in der Nähe ist fehlgeschlagen.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>No phones found on this Wi-Fi yet.</source>
        <translation>In diesem WLAN wurden noch keine Telefone gefunden.</translation>
    </message>
</context>
<context>
    <name>kestrelink::PairingController</name>
    <message>
        <location filename="../src/features/pairing/pairing_controller.cpp" line="+144"/>
        <source>Could not listen on port %1. Close the other app using it, or allow Kestrelink through the firewall. (%2)</source>
        <translation>Port %1 konnte nicht geöffnet werden. Schließen Sie die andere App, die ihn verwendet, oder lassen Sie Kestrelink in der Firewall zu. (%2)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Port %1 is already in use (another Kestrelink window). Close the extra window if you need QR / new pairing. This phone stays connected.</source>
        <translation>Port %1 wird bereits verwendet (von einem weiteren Kestrelink-Fenster). Schließen Sie das zusätzliche Fenster, wenn Sie einen QR-Code oder eine neue Kopplung brauchen. Dieses Telefon bleibt verbunden.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Pairing could not start. %1</source>
        <translation>Die Kopplung konnte nicht gestartet werden. %1</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>FTP could not listen on port %1. Choose another port or free the existing one. (%2)</source>
        <translation>FTP konnte Port %1 nicht öffnen. Wählen Sie einen anderen Port oder geben Sie den belegten frei. (%2)</translation>
    </message>
    <message>
        <location filename="../src/features/pairing/pairing_controller_settings.cpp" line="+24"/>
        <source>Device display name cannot be empty.</source>
        <translation>Der angezeigte Gerätename darf nicht leer sein.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Preferred port must be between 1 and 65535.</source>
        <translation>Der bevorzugte Port muss zwischen 1 und 65535 liegen.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>FTP port must be between 1 and 65535.</source>
        <translation>Der FTP-Port muss zwischen 1 und 65535 liegen.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP username is required when FTP is enabled.</source>
        <translation>Bei aktiviertem FTP ist ein FTP-Benutzername erforderlich.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP password is required when FTP is enabled.</source>
        <translation>Bei aktiviertem FTP ist ein FTP-Passwort erforderlich.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP port must be different from the preferred pairing port.</source>
        <translation>Der FTP-Port muss sich vom bevorzugten Kopplungsport unterscheiden.</translation>
    </message>
    <message>
        <location line="+70"/>
        <location line="+5"/>
        <source>Could not apply settings: %1</source>
        <translation>Die Einstellungen konnten nicht übernommen werden: %1</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>FTP is off: with no keyring, its password was not kept. Set it again on the Connection screen.</source>
        <translation>FTP ist ausgeschaltet: Ohne Schlüsselbund wurde das Passwort nicht gespeichert. Legen Sie es unter „Verbindung“ erneut fest.</translation>
    </message>
</context>
<context>
    <name>kestrelink::PhoneSendQueue</name>
    <message>
        <location filename="../src/features/sending/services/phone_send_queue.cpp" line="+111"/>
        <source>Could not read the selected files. Try Choose Files again.</source>
        <translation>Die ausgewählten Dateien konnten nicht gelesen werden. Klicken Sie erneut auf „Dateien auswählen“.</translation>
    </message>
    <message>
        <location line="+114"/>
        <source>Connect a phone before sending files.</source>
        <translation>Verbinden Sie ein Telefon, bevor Sie Dateien senden.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Choose files to send.</source>
        <translation>Wählen Sie Dateien zum Senden aus.</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi.</source>
        <translation>Das Telefon ist nicht erreichbar. Lassen Sie Kestrelink auf dem Telefon geöffnet und bleiben Sie im selben WLAN.</translation>
    </message>
    <message>
        <location line="+203"/>
        <source>Could not send %1. The phone is still closing the last transfer — try again in a moment.</source>
        <translation>%1 konnte nicht gesendet werden. Das Telefon schließt noch die letzte Übertragung ab – versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not send %1. Keep Kestrelink open on the phone and try again.</source>
        <translation>%1 konnte nicht gesendet werden. Lassen Sie Kestrelink auf dem Telefon geöffnet und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not read %1. Choose the file again and send.</source>
        <translation>%1 konnte nicht gelesen werden. Wählen Sie die Datei erneut aus und senden Sie sie.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not send %1. Keep Kestrelink open on the phone — the desktop could not open a connection back to it.</source>
        <translation>%1 konnte nicht gesendet werden. Lassen Sie Kestrelink auf dem Telefon geöffnet – der Desktop konnte keine Verbindung zum Telefon aufbauen.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not send %1. Is the phone on the same Wi-Fi?</source>
        <translation>%1 konnte nicht gesendet werden. Ist das Telefon im selben WLAN?</translation>
    </message>
    <message>
        <location filename="../src/features/sending/services/phone_send_queue_waiting.cpp" line="+173"/>
        <source>All files sent to %1</source>
        <translation>Alle Dateien an %1 gesendet</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Sending to %1 stopped. %2</source>
        <translation>Das Senden an %1 wurde beendet. %2</translation>
    </message>
</context>
<context>
    <name>kestrelink::ReceivedFilesModel</name>
    <message>
        <location filename="../src/features/received_files/received_files_model.cpp" line="+59"/>
        <source>PDF only</source>
        <translation>Nur PDF</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Favorites</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <location line="+240"/>
        <source>Remove &quot;%1&quot; from Received Files and delete it from this PC?</source>
        <translation>„%1“ aus „Empfangene Dateien“ entfernen und von diesem PC löschen?</translation>
    </message>
</context>
<context>
    <name>kestrelink::ScreenRules</name>
    <message numerus="yes">
        <location filename="../src/core/controls/screen_rules.cpp" line="+52"/>
        <source>%n file(s) in progress</source>
        <translation>
            <numerusform>%n Datei wird übertragen</numerusform>
            <numerusform>%n Dateien werden übertragen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kestrelink::SendFilesScreenModel</name>
    <message>
        <location filename="../src/features/sending/ui/views/send_files_screen_model.cpp" line="+70"/>
        <source>Choose files to send</source>
        <translation>Dateien zum Senden auswählen</translation>
    </message>
</context>
<context>
    <name>kestrelink::SettingsScreenModel</name>
    <message>
        <location filename="../src/features/settings/ui/settings_screen_model.cpp" line="+49"/>
        <source>Checks automatically when Kestrelink starts.</source>
        <translation>Wird beim Start von Kestrelink automatisch geprüft.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Checking the CDN for a newer version…</source>
        <translation>Im CDN wird nach einer neueren Version gesucht …</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Version %1 is available.</source>
        <translation>Version %1 ist verfügbar.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Update downloaded. Install when you are ready.</source>
        <translation>Update heruntergeladen. Installieren Sie es, wann immer Sie bereit sind.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opening the installer…</source>
        <translation>Installationsprogramm wird geöffnet …</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+263"/>
        <source>You&apos;re running the latest version.</source>
        <translation>Sie verwenden die neueste Version.</translation>
    </message>
    <message>
        <location line="-261"/>
        <source>Could not check for updates.</source>
        <translation>Es konnte nicht nach Updates gesucht werden.</translation>
    </message>
    <message>
        <location line="+80"/>
        <source>No settings match “%1”.</source>
        <translation>Keine Einstellung passt zu „%1“.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Checking…</source>
        <comment>button: checking for updates</comment>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Check now</source>
        <comment>button: check for updates</comment>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <location line="+94"/>
        <source>Settings could not be saved: %1</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Settings saved</source>
        <translation>Einstellungen gespeichert</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Settings could not be reset: %1</source>
        <translation>Die Einstellungen konnten nicht zurückgesetzt werden: %1</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Settings reset to defaults</source>
        <translation>Einstellungen auf Standardwerte zurückgesetzt</translation>
    </message>
</context>
<context>
    <name>kestrelink::StatusBarModel</name>
    <message>
        <location filename="../src/app/status_bar_model.cpp" line="+50"/>
        <source>Could not open the save folder %1: no file manager took it.</source>
        <translation>Der Speicherordner %1 konnte nicht geöffnet werden: Kein Dateimanager hat ihn übernommen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Could not create the save folder %1.</source>
        <translation>Der Speicherordner %1 konnte nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>kestrelink::UpdateDialogModel</name>
    <message>
        <location filename="../src/features/settings/ui/update_dialog_model.cpp" line="+37"/>
        <source>Update ready to install</source>
        <translation>Update bereit zur Installation</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink %1 is ready. You have v%2.</source>
        <translation>Kestrelink %1 ist bereit. Sie haben v%2.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>%1%  ·  %2 of %3</source>
        <extracomment>The download&apos;s progress: percent done, then the bytes downloaded (and of how many).</extracomment>
        <translation>%1&#xa0;%  ·  %2 von %3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1%  ·  %2</source>
        <translation>%1&#xa0;%  ·  %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Starting download…</source>
        <translation>Download wird gestartet …</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Download complete. Click Install to run the Windows setup (or open the macOS disk image). Kestrelink will close on Windows so the installer can replace the app.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation>Download abgeschlossen. Klicken Sie auf „Installieren“, um das Windows-Setup auszuführen (oder das macOS-Festplattenabbild zu öffnen). Unter Windows wird Kestrelink geschlossen, damit das Installationsprogramm die App ersetzen kann.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download complete. Click Install to open the package in your software installer. Kestrelink then closes so that the package can replace it.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation>Download abgeschlossen. Klicken Sie auf „Installieren“, um das Paket in Ihrer Softwareverwaltung zu öffnen. Kestrelink wird dann geschlossen, damit das Paket die App ersetzen kann.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Update failed.</source>
        <translation>Update fehlgeschlagen.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download %1 (%2) then install.</source>
        <translation>%1 (%2) herunterladen und dann installieren.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Download %1 then install.</source>
        <translation>%1 herunterladen und dann installieren.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download the installer, then click Install.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation>Laden Sie das Installationsprogramm herunter und klicken Sie dann auf „Installieren“.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cancel</source>
        <comment>button: stop the update download</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Install</source>
        <comment>button: run the update installer</comment>
        <translation>Installieren</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Opening…</source>
        <comment>button: the installer is being opened</comment>
        <translation>Wird geöffnet …</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Retry</source>
        <comment>button: try the update again</comment>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download</source>
        <comment>button: download the update</comment>
        <translation>Herunterladen</translation>
    </message>
</context>
<context>
    <name>kestrelink::formatters</name>
    <message>
        <location filename="../src/core/utils/formatters.cpp" line="+86"/>
        <source>Today, %1</source>
        <comment>a time of today</comment>
        <translation>Heute, %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Yesterday, %1</source>
        <comment>a time of yesterday</comment>
        <translation>Gestern, %1</translation>
    </message>
</context>
</TS>
