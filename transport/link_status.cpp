// SPDX-License-Identifier: Apache-2.0
#include "link_status.h"

#include "prninfo_port.h"

namespace prninfo::transport {
namespace {

// One row per event: the status handed to the library, whether the link is finished for good, and
// a text with static lifetime that callers need not free.
struct EventRow {
    LinkEvent event;
    uint32_t status;
    bool lost;
    const char* text;
};

// Five different events share PORT_ERR_OFFLINE, and exactly those rows are marked lost. A write
// that ran out of time or a passed deadline is not, so the same link can be used again.
constexpr EventRow kEvents[] = {
    {LinkEvent::kOk, PORT_OK, false, "ok"},
    {LinkEvent::kNoData, PORT_ERR_NO_DATA, false, "no reply"},
    {LinkEvent::kEndOfStream, PORT_ERR_OFFLINE, true, "connection closed by the device"},
    {LinkEvent::kReset, PORT_ERR_OFFLINE, true, "connection reset"},
    {LinkEvent::kRefused, PORT_ERR_OFFLINE, true, "connection refused"},
    {LinkEvent::kUnreachable, PORT_ERR_OFFLINE, true, "device unreachable"},
    {LinkEvent::kDeviceGone, PORT_ERR_OFFLINE, true, "device gone"},
    {LinkEvent::kWritePartial, PORT_ERR_WRITE_RETRY, false, "write not finished in time"},
    {LinkEvent::kWriteStalled, PORT_ERR_WRITE_BUSY, false, "device accepts no bytes"},
    {LinkEvent::kDenied, PORT_ERR_IO_8, false, "operation not permitted"},
    {LinkEvent::kNoMemory, PORT_ERR_MEMORY, false, "out of system buffers"},
    {LinkEvent::kIoError, PORT_ERR_IO_5, false, "input/output error"},
    {LinkEvent::kDeadline, PORT_ERR_IO_6, false, "deadline passed"},
};

// Searches by event rather than indexing, so the rows need not follow the order of the enum.
const EventRow& RowOf(LinkEvent event) {
    for (const EventRow& row : kEvents) {
        if (row.event == event) return row;
    }
    // Static, because a reference to it outlives the call. An event without a row is reported as
    // an input/output error and does not count as a lost link.
    static constexpr EventRow kUnknown = {LinkEvent::kIoError, PORT_ERR_IO_5, false,
                                          "input/output error"};
    return kUnknown;
}

}  // namespace

uint32_t PortStatusOf(LinkEvent event) {
    return RowOf(event).status;
}
bool IsLinkLost(LinkEvent event) {
    return RowOf(event).lost;
}
const char* Describe(LinkEvent event) {
    return RowOf(event).text;
}

}  // namespace prninfo::transport
