// SPDX-License-Identifier: Apache-2.0
#include "strict_reads.h"

#include <array>
#include <optional>
#include <string_view>

#include "strict_replies.h"

namespace prninfo::cli {

namespace {

// The information request of the number step: 1D 49 74.
constexpr uint32_t kNumberSelector = 0x74;
// Far more than a number's characters; a longer reply is no number.
constexpr size_t kNumberData = 64;

// The value a call read, taken only when the reply it came from, read strictly, holds the same.
template <typename T>
int32_t KeptIfTheReplyHoldsIt(const DeviceSession& session, int32_t code, T lenient,
                              std::optional<T> (*read_strictly)(std::string_view), T* value) {
    if (code != RC_SUCCESS) return code;
    const std::optional<std::string> reply = session.LastReply();
    const std::optional<T> strict = reply ? read_strictly(*reply) : std::optional<T>();
    // Not of its form, or the library read it otherwise (junk, a copy, digits after a letter).
    if (!strict || *strict != lenient) return RC_ERR_RESPONSE;
    *value = *strict;
    return RC_SUCCESS;
}

}  // namespace

int32_t ReadNumberInfo(DeviceSession& session, int32_t* number) {
    std::array<uint8_t, kNumberData> data{};
    uint32_t length = 0;
    const int32_t code = session.Outcome(
        GetPrinterInfo(session.handle(), kNumberSelector, data.data(), data.size(), &length));
    if (code == RC_ERR_BUFFER_SIZE) return RC_ERR_RESPONSE;
    if (code != RC_SUCCESS) return code;
    const std::optional<int32_t> parsed =
        StrictNumberData(std::string_view(reinterpret_cast<const char*>(data.data()), length));
    if (!parsed) return RC_ERR_RESPONSE;
    *number = *parsed;
    return RC_SUCCESS;
}

int32_t ReadDirectCounter(DeviceSession& session, uint32_t number, bool cumulative,
                          uint32_t* value) {
    uint32_t lenient = 0;
    const int32_t code = session.Outcome(
        GetMaintenanceCounter(session.handle(), number, cumulative ? 1 : 0, &lenient));
    return KeptIfTheReplyHoldsIt(session, code, lenient, StrictCounterReply, value);
}

int32_t ReadDeviceIdChecked(DeviceSession& session, int32_t* id) {
    int32_t lenient = 0;
    const int32_t code = session.Outcome(GetDeviceID(session.handle(), &lenient));
    return KeptIfTheReplyHoldsIt(session, code, lenient, StrictDeviceIdReply, id);
}

}  // namespace prninfo::cli
