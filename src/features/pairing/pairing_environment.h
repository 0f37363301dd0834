#pragma once

#include "core/networking/lan_address_resolver.h"
#include "core/networking/network_interface_info.h"
#include "core/platform/app_support_directory.h"
#include "core/platform/device_identity_store.h"
#include "core/utils/clock.h"
#include "features/discovery/models/discovery_datagram.h"
#include "features/discovery/services/discovery_scanner.h"
#include "features/pairing/services/pairing_attempt_throttle.h"
#include "features/sending/services/phone_send_queue.h"
#include "features/sending/services/phone_transfer_client.h"
#include "features/transfer/services/received_file_writer.h"

#include <memory>

namespace kestrelink {

// Where the pairing controller finds its files, interfaces and clock, and the limits of its parts;
// tests hand in their own.
struct PairingEnvironment {
    SupportDirectoryProvider supportDirectory = appSupportDirectory;
    NetworkInterfaceSource interfaces = systemNetworkInterfaces;
    FileDeviceIdentityStore::HostNameSource hostName = nullptr;
    // The time of day and every timer of the controller.
    std::shared_ptr<Clock> clock = Clock::system();
    // Discovery ports; tests move them off the well-known ones.
    quint16 discoveryPort = discovery::kPort;
    DiscoveryScanner::Options scanner;
    // Which phone addresses the send queue may ask (the LAN rule; tests on loopback widen it),
    // and its time limits.
    PhoneTransferClient::AddressCheck phoneAddressCheck = LanAddressResolver::isUsableLanIpv4;
    PhoneTransferClient::Timeouts phoneTimeouts;
    // How a batch that waits for the phone looks for it.
    PhoneSendQueue::ReturnWatch phoneReturnWatch;
    // How a received file is flushed to the disk before it is answered as saved.
    ReceivedFileWriter::Flush receivedFileFlush;
    // How pairing attempts by code or token are slowed.
    PairingAttemptThrottle::Limits pairingAttempts;
};

} // namespace kestrelink
