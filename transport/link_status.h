// SPDX-License-Identifier: Apache-2.0
// What can happen on a link, and the one table that turns each event into the port status the
// library acts on. The status table of docs/host-guide.md is this table.
#ifndef PRNINFO_TRANSPORT_LINK_STATUS_H
#define PRNINFO_TRANSPORT_LINK_STATUS_H

#include <cstdint>

namespace prninfo::transport {

enum class LinkEvent {
    kOk,
    kNoData,        // nothing arrived within the wait
    kEndOfStream,   // the peer closed the connection, or the line hung up
    kReset,         // connection reset or aborted, broken pipe
    kRefused,       // the peer refused the connection
    kUnreachable,   // no route, host down, the connection timed out in the network
    kDeviceGone,    // the device was unplugged or no longer exists
    kWritePartial,  // a write could not finish in time; some bytes went
    kWriteStalled,  // a write could not finish in time; no byte went
    kDenied,        // the system refused the operation
    kNoMemory,      // the system ran out of buffers
    kIoError,       // any other failure of the link
    kDeadline,      // the caller's deadline has passed
};

uint32_t PortStatusOf(LinkEvent event);

// The link is gone for good: every later call reports it again.
bool IsLinkLost(LinkEvent event);

const char* Describe(LinkEvent event);

}  // namespace prninfo::transport

#endif
