<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppProgressBar</name>
    <message>
        <location filename="../src/core/controls/qml/AppProgressBar.qml" line="+11"/>
        <source>In progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectionScreen</name>
    <message>
        <location filename="../src/features/connection/ui/qml/ConnectionScreen.qml" line="+43"/>
        <source>Connection Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Manage how your desktop connects with your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>This device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+5"/>
        <source>Device display name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-4"/>
        <source>This name is shown on your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Visible on nearby devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Allow nearby phones to find this PC.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+6"/>
        <source>Preferred port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Port used for connections.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Security &amp; confirmations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Require confirmation before accepting files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>You&apos;ll be asked before any file is saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>FTP Server (Advanced)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>Enable FTP server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Allow advanced file transfers via FTP.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+4"/>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+5"/>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+5"/>
        <source>Port</source>
        <comment>FTP server port field</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+22"/>
        <source>FTP is less secure than QR/pairing. Use only on trusted networks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Firewall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+76"/>
        <source>Reset to defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <location filename="../src/features/settings/services/desktop_notifier.cpp" line="+28"/>
        <source>File received: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DesktopStatusBar</name>
    <message>
        <location filename="../src/app/qml/shell/DesktopStatusBar.qml" line="+46"/>
        <location line="+9"/>
        <source>Open folder</source>
        <comment>status bar: open the save folder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Settings</source>
        <comment>status bar: go to the Settings screen</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DropZone</name>
    <message>
        <location filename="../src/features/sending/ui/views/DropZone.qml" line="+34"/>
        <source>Choose files to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Drag &amp; drop files here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Click this area or use Choose Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Choose Files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileRow</name>
    <message>
        <location filename="../src/features/sending/ui/views/FileRow.qml" line="+74"/>
        <source>Remove</source>
        <comment>tooltip: take the file off the list to send</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FirewallPort</name>
    <message>
        <location filename="../src/features/connection/models/firewall_port.cpp" line="+39"/>
        <source>%1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IncomingPairRequestDialog</name>
    <message>
        <location filename="../src/features/home/qml/IncomingPairRequestDialog.qml" line="+22"/>
        <source>Connection request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 wants to connect to this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Accept only if you recognize this phone on your Wi-Fi.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Reject</source>
        <comment>button: refuse the phone&apos;s pairing request</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Accept</source>
        <comment>button: pair with the phone that asks</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IncomingTransferMiniCard</name>
    <message>
        <location filename="../src/features/transfer/qml/IncomingTransferMiniCard.qml" line="+72"/>
        <source>Expand</source>
        <comment>tooltip: bring back the transfer window</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Accept</source>
        <comment>button: accept the incoming file</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IncomingTransferTexts</name>
    <message>
        <location filename="../src/features/transfer/models/incoming_transfer_texts.cpp" line="+52"/>
        <source>Transfer complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+32"/>
        <source>Transfer cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-29"/>
        <source>Transfer paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Incoming transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Waiting for you to accept…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paused — waiting for the phone to resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Receiving file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Resume on your phone to continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 (%2) from %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 stopped sending this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file was not saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Transfer failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>This computer could not save the file from %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The disk is full. Free some space, then send the file again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file could not be written to the save folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 · stopped at %2%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Waiting for you to accept · from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paused · from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Receiving from %1 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Action needed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Paused on phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Tap to review</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Waiting to resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Almost done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Decline</source>
        <comment>tooltip: refuse the incoming file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <comment>tooltip: stop the incoming transfer</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IncomingTransferWindow</name>
    <message>
        <location filename="../src/features/transfer/qml/IncomingTransferWindow.qml" line="+73"/>
        <source>Transfer settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Minimize</source>
        <comment>tooltip: minimise the transfer window to a card</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Close</source>
        <comment>tooltip: close the transfer window or decline the file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+67"/>
        <source>From</source>
        <comment>label above the name of the phone that sends the file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Strong connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Auto-accept is ON. Incoming files start right away.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Auto-accept is OFF. You&apos;ll be asked to confirm.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Change in settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Decline</source>
        <comment>button: refuse the incoming file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Accept</source>
        <comment>button: accept the incoming file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Transfer completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Saved to</source>
        <comment>label above the folder the file was saved in</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Open folder</source>
        <comment>button: open the folder the file was saved in</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Don&apos;t show for files under 5 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Skip this completion window when an accepted file is smaller than 5 MB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Close</source>
        <comment>button: close the completed transfer</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+63"/>
        <source>Nothing was saved on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>OK</source>
        <comment>button: close the cancelled transfer</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KestrelinkSidebar</name>
    <message>
        <location filename="../src/app/qml/shell/KestrelinkSidebar.qml" line="+32"/>
        <source>Desktop</source>
        <comment>sidebar: under the product name</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Home</source>
        <comment>sidebar: the Home screen</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Received Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Connection</source>
        <comment>sidebar: the Connection screen</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Settings</source>
        <comment>sidebar: the Settings screen</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ready</source>
        <comment>sidebar: the app is running</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KestrelinkUpdateDialog</name>
    <message>
        <location filename="../src/features/settings/ui/qml/KestrelinkUpdateDialog.qml" line="+75"/>
        <source>Later</source>
        <comment>button: close the update dialog without updating</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NearbyDevicesPanel</name>
    <message>
        <location filename="../src/features/home/qml/NearbyDevicesPanel.qml" line="+21"/>
        <source>Nearby phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Scanning…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Refresh</source>
        <comment>button: scan for nearby phones again</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Find a phone running Kestrelink on this Wi-Fi, then connect. The phone will ask to Accept or Reject.</source>
        <extracomment>&quot;Accept&quot; and &quot;Reject&quot; are the buttons the phone shows.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+43"/>
        <source>No phones found yet. Open Kestrelink on your phone and keep it on the same Wi-Fi, then tap Refresh.</source>
        <extracomment>&quot;Refresh&quot; is the button above this list: keep the two the same.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Connected</source>
        <comment>nearby phone: the one paired now</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Connect</source>
        <comment>button: ask this nearby phone to pair</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PairedDevicesDialog</name>
    <message>
        <location filename="../src/features/settings/ui/qml/PairedDevicesDialog.qml" line="+10"/>
        <source>Paired devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>No phone is paired right now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Unpair</source>
        <comment>button: unpair the listed phone</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Close</source>
        <comment>button: close the paired devices dialog</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PairingCodePanel</name>
    <message>
        <location filename="../src/features/home/qml/PairingCodePanel.qml" line="+19"/>
        <source>Pairing code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Enter this code on your phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Pairing code %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Refresh code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>This code will expire in %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PairingHelpDialog</name>
    <message>
        <location filename="../src/features/home/qml/PairingHelpDialog.qml" line="+8"/>
        <source>How pairing works</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Use Nearby to find phones on this Wi-Fi, or pair with the QR code or 6-digit code. Nearby connections ask for Accept or Reject — no code needed. Files stay on your network and are not uploaded to the cloud.</source>
        <extracomment>&quot;Nearby&quot;, &quot;Accept&quot; and &quot;Reject&quot; name the pairing method and the buttons of a request: keep them as those read.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Close</source>
        <comment>button: close the dialog</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PairingHomeCard</name>
    <message>
        <location filename="../src/features/home/qml/PairingHomeCard.qml" line="+67"/>
        <source>Disconnect</source>
        <comment>button: unpair the connected phone</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>How pairing works</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PairingMethodSelector</name>
    <message>
        <location filename="../src/features/home/qml/PairingMethodSelector.qml" line="+31"/>
        <source>Nearby</source>
        <comment>pairing method: phones found on the network</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QR Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pairing Code</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PhoneConnection</name>
    <message>
        <location filename="../src/features/home/models/phone_connection.cpp" line="+23"/>
        <source>Connecting…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Connected to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Connected to phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Can&apos;t accept pairing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Waiting for phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Establishing a trusted local connection with your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Ready to receive files from %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ready to receive files from your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pairing is unavailable. Try Refresh code or restart Kestrelink.</source>
        <extracomment>&quot;Refresh code&quot; is the button under the pairing code: keep the two the same.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Find your phone on Nearby, or connect with QR / pairing code.</source>
        <extracomment>&quot;Nearby&quot; is the pairing method of that name: keep the two the same.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Connecting</source>
        <comment>status chip: pairing in progress</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Connected</source>
        <comment>status chip: a phone is paired</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error</source>
        <comment>status chip: pairing cannot start</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Not connected</source>
        <comment>status chip: no phone paired</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PhoneStatusPill</name>
    <message>
        <location filename="../src/features/sending/ui/views/PhoneStatusPill.qml" line="+17"/>
        <source>Phone: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Phone:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivacyDialog</name>
    <message>
        <location filename="../src/app/qml/shell/PrivacyDialog.qml" line="+8"/>
        <source>Local-first transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kestrelink moves files from your phone to this computer over your local network. Nothing is uploaded to Kestrelink servers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Close</source>
        <comment>button: close the dialog</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivacyNotice</name>
    <message>
        <location filename="../src/app/qml/shell/PrivacyNotice.qml" line="+29"/>
        <source>Files stay on your network. Nothing uploads to the cloud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Learn more</source>
        <comment>button: open the privacy note</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QrPairingPanel</name>
    <message>
        <location filename="../src/features/home/qml/QrPairingPanel.qml" line="+18"/>
        <source>Pairing QR code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Generating pairing code…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceivedFileRow</name>
    <message>
        <location filename="../src/features/home/qml/ReceivedFileRow.qml" line="+44"/>
        <source>Name</source>
        <comment>recent files column: the file&apos;s name</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Type</source>
        <comment>recent files column: the kind of file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Size</source>
        <comment>recent files column: the file&apos;s size</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>From</source>
        <comment>recent files column: the phone it came from</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Received</source>
        <comment>recent files column: when it arrived</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Status</source>
        <comment>recent files column: how the transfer ended</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Completed</source>
        <comment>recent files status: the file arrived whole</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>More actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>More actions %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show in folder %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceivedFilesScreen</name>
    <message>
        <location filename="../src/features/received_files/qml/ReceivedFilesScreen.qml" line="+40"/>
        <source>Received Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>All files you&apos;ve received from your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+2"/>
        <source>Search</source>
        <comment>placeholder: search the received files</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Filter files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+160"/>
        <source>No files yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Send a scan or any file from your phone. It will appear here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+64"/>
        <source>How to send files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-35"/>
        <source>Delete file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Delete</source>
        <comment>button: delete the received file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cancel</source>
        <comment>button: keep the received file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>1. Pair your phone with this PC from the Connection or Home tab.
2. Scan a document on your phone.
3. Tap Save &amp; Send to Desktop.
4. Accept the transfer here — the file will appear in this list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Got it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReceivedFilesTableRow</name>
    <message>
        <location filename="../src/features/received_files/qml/ReceivedFilesTableRow.qml" line="+64"/>
        <source>Preview</source>
        <comment>column title: the file&apos;s picture</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Name</source>
        <comment>column title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+21"/>
        <source>New</source>
        <comment>pill on a file not opened yet</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Remove favorite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Add favorite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Remove favorite %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Add favorite %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Type</source>
        <comment>column title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Size</source>
        <comment>column title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Received</source>
        <comment>column title: when the file arrived</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+26"/>
        <source>From</source>
        <comment>column title: the phone that sent the file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Open</source>
        <comment>tooltip: open the received file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show in folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Delete</source>
        <comment>tooltip: delete the received file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecentFilesPanel</name>
    <message>
        <location filename="../src/features/home/qml/RecentFilesPanel.qml" line="+19"/>
        <source>Recent received files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>View all</source>
        <comment>button: open Received Files</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>No files received yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Send a scan from your phone and it will appear here.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SaveFolderSection</name>
    <message>
        <location filename="../src/features/home/qml/SaveFolderSection.qml" line="+14"/>
        <source>Save folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Change</source>
        <comment>button: choose another save folder</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectedFilesCard</name>
    <message>
        <location filename="../src/features/sending/ui/views/SelectedFilesCard.qml" line="+23"/>
        <source>Files</source>
        <comment>title of the list of files to send</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Add</source>
        <comment>button: add files to the list to send</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendFileStatus</name>
    <message>
        <location filename="../src/features/sending/ui/models/send_file_status.cpp" line="+13"/>
        <source>Ready</source>
        <comment>status of a file waiting to be sent</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sending %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Paused</source>
        <comment>status of a file whose sending is paused</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Sent</source>
        <comment>status of a file the phone received</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Failed</source>
        <comment>status of a file that could not be sent</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendFilesPage</name>
    <message>
        <location filename="../src/features/sending/ui/models/send_files_page.cpp" line="+15"/>
        <location filename="../src/features/sending/ui/models/send_files_page.h" line="+49"/>
        <source>Phone</source>
        <comment>the phone&apos;s name while none is paired</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Connected · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Not connected · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sending to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Waiting for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Paused</source>
        <comment>title: sending to the phone is paused</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>All files sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ready to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Connect a phone to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Waiting for %1 — sending resumes when it is back</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>%1 of %n file(s)</source>
        <comment>files sent of the batch</comment>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>%1 of %2</source>
        <comment>bytes sent of the total size</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Sending…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Resume</source>
        <comment>button: resume sending to the phone</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Send Files</source>
        <comment>button: send the files to the phone</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 of %2 · %3</source>
        <comment>bytes sent of the file&apos;s size, then its type</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendFilesScreen</name>
    <message>
        <location filename="../src/features/sending/ui/views/SendFilesScreen.qml" line="+43"/>
        <source>Send Files</source>
        <comment>title of the Send Files screen</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Drag files here or choose files to send to your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Stop waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Reset list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Pause</source>
        <comment>button: pause sending to the phone</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <location filename="../src/features/settings/ui/qml/SettingsScreen.qml" line="+53"/>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Manage app, connection, and transfer preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Search settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Appearance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Applies instantly. System follows your OS appearance.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Accent color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brand color used across the desktop app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+34"/>
        <location line="+4"/>
        <source>Desktop notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Show notifications for activity and transfers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Transfers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+13"/>
        <source>Save folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Where received files are stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Change</source>
        <comment>button: choose another save folder</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+4"/>
        <source>Auto-accept from trusted devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Automatically accept transfers from trusted devices.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+4"/>
        <source>Show notification after receive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Notify when a file has been received.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Security &amp; Privacy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Files stay on your network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink does not upload your files to any cloud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No cloud upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transfers go directly between your phone and this computer over your local network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+15"/>
        <source>Manage paired devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+19"/>
        <source>About</source>
        <comment>settings section: version and updates</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>App version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Reset to defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Save changes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Spinner</name>
    <message>
        <location filename="../src/core/controls/qml/Spinner.qml" line="+11"/>
        <source>Busy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ThemeSegments</name>
    <message>
        <location filename="../src/features/settings/ui/qml/ThemeSegments.qml" line="+11"/>
        <source>Light</source>
        <comment>theme mode</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dark</source>
        <comment>theme mode</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System</source>
        <comment>theme mode: follow the system</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferSettingsDialog</name>
    <message>
        <location filename="../src/features/transfer/qml/TransferSettingsDialog.qml" line="+10"/>
        <source>Transfer settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+5"/>
        <source>Auto-accept incoming files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Skip the Accept button for paired phones.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+3"/>
        <source>Don&apos;t show for files under 5 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Close</source>
        <comment>button: close the transfer settings</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::ConnectionScreenModel</name>
    <message>
        <location filename="../src/features/connection/ui/connection_screen_model.cpp" line="+51"/>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Hide password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>No keyring is available: the FTP password is kept only until you quit Kestrelink. Install and unlock a keyring (such as GNOME Keyring or KWallet) to keep it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Could not apply settings: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Connection settings saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Connection settings reset to defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::DesktopUpdater</name>
    <message>
        <location filename="../src/features/updates/services/desktop_updater.cpp" line="+43"/>
        <source>Could not check for updates. Check your internet connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No installer is available for this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not download the update. Publish the installer on the CDN and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download the update before installing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Could not open the installer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Version %1 is listed, but the installer is not published on the CDN yet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::FileType</name>
    <message>
        <location filename="../src/features/transfer/models/file_type.cpp" line="+76"/>
        <source>PDF Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Word Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Spreadsheet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Presentation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Text File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Android App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::FirewallRowModel</name>
    <message>
        <location filename="../src/features/connection/ui/firewall_row_model.cpp" line="+45"/>
        <location line="+2"/>
        <source>Allow Kestrelink through Windows Firewall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Make sure Kestrelink is allowed to receive connections.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Checking the firewall…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Looking for a firewall that could turn phones away.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>No firewall is blocking incoming connections.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink found no active firewall on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+8"/>
        <location line="+30"/>
        <source>Check again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-33"/>
        <source>The firewall lets phones through</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>firewalld opens the ports Kestrelink uses in the zone &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+8"/>
        <location line="+8"/>
        <source>The firewall may block phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-14"/>
        <source>firewalld does not open %1 in the zone &quot;%2&quot;. Opening them asks for your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opening ports…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Open ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>ufw is active. To let phones reach Kestrelink, open %1 with these commands:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+19"/>
        <source>Copy commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-14"/>
        <source>The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, accept %2, for example with these commands (add the same rules to %1 to keep them after a restart):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The nftables rules in %1 turn incoming connections away. To let phones reach Kestrelink, accept %2 in its input chain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+112"/>
        <source>Could not open firewall settings on this system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The firewall now lets phones reach Kestrelink (zone &quot;%1&quot;).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The ports were not opened: the firewall change was not authorised.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The ports were not opened: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Commands copied. Paste them in a terminal.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::HomeScreenModel</name>
    <message>
        <location filename="../src/features/home/home_screen_model.cpp" line="+89"/>
        <source>The code changed after several wrong attempts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+120"/>
        <source>Could not save the folder setting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Save folder updated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>File path is not available yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Could not open the folder for this file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::IncomingTransfers</name>
    <message>
        <location filename="../src/features/transfer/services/incoming_transfers.cpp" line="+112"/>
        <source>Not enough space: needs %1, %2 free</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::NearbyPairing</name>
    <message>
        <location filename="../src/features/pairing/services/nearby_pairing.cpp" line="+205"/>
        <source>Disconnect the current phone before pairing another.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Desktop is not ready yet. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Waiting for %1 to accept…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Connection request expired. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1 rejected the connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>No response from %1. Keep Kestrelink open on the phone and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+89"/>
        <source>Could not scan nearby devices.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+12"/>
        <source>No phones found on this Wi-Fi yet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::PairingController</name>
    <message>
        <location filename="../src/features/pairing/pairing_controller.cpp" line="+144"/>
        <source>Could not listen on port %1. Close the other app using it, or allow Kestrelink through the firewall. (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Port %1 is already in use (another Kestrelink window). Close the extra window if you need QR / new pairing. This phone stays connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Pairing could not start. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+64"/>
        <source>FTP could not listen on port %1. Choose another port or free the existing one. (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/features/pairing/pairing_controller_settings.cpp" line="+24"/>
        <source>Device display name cannot be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Preferred port must be between 1 and 65535.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>FTP port must be between 1 and 65535.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP username is required when FTP is enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP password is required when FTP is enabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>FTP port must be different from the preferred pairing port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+70"/>
        <location line="+5"/>
        <source>Could not apply settings: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+38"/>
        <source>FTP is off: with no keyring, its password was not kept. Set it again on the Connection screen.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::PhoneSendQueue</name>
    <message>
        <location filename="../src/features/sending/services/phone_send_queue.cpp" line="+111"/>
        <source>Could not read the selected files. Try Choose Files again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+114"/>
        <source>Connect a phone before sending files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Choose files to send.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Could not reach the phone. Keep Kestrelink open on the phone and stay on the same Wi-Fi.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+203"/>
        <source>Could not send %1. The phone is still closing the last transfer — try again in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not send %1. Keep Kestrelink open on the phone and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not read %1. Choose the file again and send.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Could not send %1. Keep Kestrelink open on the phone — the desktop could not open a connection back to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Could not send %1. Is the phone on the same Wi-Fi?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/features/sending/services/phone_send_queue_waiting.cpp" line="+173"/>
        <source>All files sent to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Sending to %1 stopped. %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::ReceivedFilesModel</name>
    <message>
        <location filename="../src/features/received_files/received_files_model.cpp" line="+59"/>
        <source>PDF only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>All files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+240"/>
        <source>Remove &quot;%1&quot; from Received Files and delete it from this PC?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::ScreenRules</name>
    <message numerus="yes">
        <location filename="../src/core/controls/screen_rules.cpp" line="+52"/>
        <source>%n file(s) in progress</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>kestrelink::SendFilesScreenModel</name>
    <message>
        <location filename="../src/features/sending/ui/views/send_files_screen_model.cpp" line="+70"/>
        <source>Choose files to send</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::SettingsScreenModel</name>
    <message>
        <location filename="../src/features/settings/ui/settings_screen_model.cpp" line="+49"/>
        <source>Checks automatically when Kestrelink starts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Checking the CDN for a newer version…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Version %1 is available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Update downloaded. Install when you are ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opening the installer…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+263"/>
        <source>You&apos;re running the latest version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-261"/>
        <source>Could not check for updates.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+80"/>
        <source>No settings match “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Checking…</source>
        <comment>button: checking for updates</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Check now</source>
        <comment>button: check for updates</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+94"/>
        <source>Settings could not be saved: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Settings saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Settings could not be reset: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Settings reset to defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::StatusBarModel</name>
    <message>
        <location filename="../src/app/status_bar_model.cpp" line="+50"/>
        <source>Could not open the save folder %1: no file manager took it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Could not create the save folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestrelink::UpdateDialogModel</name>
    <message>
        <location filename="../src/features/settings/ui/update_dialog_model.cpp" line="+37"/>
        <source>Update ready to install</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Update available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kestrelink %1 is ready. You have v%2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+16"/>
        <source>%1%  ·  %2 of %3</source>
        <extracomment>The download&apos;s progress: percent done, then the bytes downloaded (and of how many).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1%  ·  %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Starting download…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Download complete. Click Install to run the Windows setup (or open the macOS disk image). Kestrelink will close on Windows so the installer can replace the app.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download complete. Click Install to open the package in your software installer. Kestrelink then closes so that the package can replace it.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Update failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Download %1 (%2) then install.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Download %1 then install.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download the installer, then click Install.</source>
        <extracomment>&quot;Install&quot; is the label of the dialog&apos;s button.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cancel</source>
        <comment>button: stop the update download</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Install</source>
        <comment>button: run the update installer</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Opening…</source>
        <comment>button: the installer is being opened</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Retry</source>
        <comment>button: try the update again</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Download</source>
        <comment>button: download the update</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
