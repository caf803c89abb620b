// SPDX-License-Identifier: Apache-2.0
// Both translations as whole tables: every key, and values just outside them.
#include "engine/status_map.h"

#include <gtest/gtest.h>

#include "command/command_status.h"
#include "prninfo.h"

namespace {

TEST(MapCommandStatus, TranslatesEveryStatusOfTheTable) {
    // The index is the status, so 0 must give 1 and 3 must give -22. The loop bound below equals
    // the number of entries; a new status needs both extended.
    const int32_t expected[] = {1, -9997, -45, -22, -9995, -7, -9991, -24, -9992, -50};
    for (int32_t status = 0; status < 10; ++status) {
        EXPECT_EQ(MapCommandStatus(status), expected[status]) << "status " << status;
    }
}

TEST(MapCommandStatus, AnythingElseIsUnknown) {
    // 10 is the first value past the table and -1 the last before it; the two extremes catch a
    // range check that covers one end only.
    for (int32_t status : {10, -1, -64, RC_SUCCESS + 100, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(MapCommandStatus(status), RC_ERR_UNKNOWN) << "status " << status;
    }
}

// A parser refusing a null pointer is a command failure, not the caller's parameter error.
TEST(MapCommandStatus, NullPointerOfAParserIsNotAParameterError) {
    EXPECT_EQ(MapCommandStatus(CMD_ERR_PARAMETER), RC_ERR_COMMAND);
}

TEST(MapPortStatus, TranslatesEveryStatusOfTheTable) {
    // Statuses jump from 0 to 0x80000000, so each row carries its own key instead of relying on
    // its index. Codes may repeat: 0x80000005 to 0x8000000A all give -50.
    const struct {
        uint32_t status;
        int32_t code;
    } table[] = {
        {0x00000000u, 1},   {0x80000000u, -9999}, {0x80000001u, -60}, {0x80000002u, -60},
        {0x80000003u, -64}, {0x80000004u, -45},   {0x80000005u, -50}, {0x80000006u, -50},
        {0x80000007u, -50}, {0x80000008u, -50},   {0x80000009u, -50}, {0x8000000Au, -50},
        {0x8000000Bu, -71}, {0x8000000Cu, -5000},
    };
    for (const auto& row : table) {
        EXPECT_EQ(MapPortStatus(row.status), row.code) << std::hex << row.status;
    }
}

TEST(MapPortStatus, AnythingElseIsUnknown) {
    // 0x8000000D follows the last row, while 1 and 0x7FFFFFFF fall in the gap after 0.
    for (uint32_t status : {0x8000000Du, 0x8000000Eu, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(MapPortStatus(status), RC_ERR_UNKNOWN) << std::hex << status;
    }
}

}  // namespace
