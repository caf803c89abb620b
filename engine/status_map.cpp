// SPDX-License-Identifier: Apache-2.0
#include "status_map.h"

#include "prninfo_port.h"
#include "result_codes.h"

namespace {

// One row of a translation table. The key type is a parameter because command statuses are signed
// and port statuses are unsigned.
template <typename Key>
struct Translation {
    Key key;
    int32_t code;
};

constexpr Translation<int32_t> kCommandStatusCodes[] = {
    {0, RC_SUCCESS},         {1, RC_ERR_COMMAND},       {2, RC_ERR_MEMORY},
    {3, RC_ERR_BUFFER_SIZE}, {4, RC_ERR_NOT_SUPPORTED}, {5, RC_ERR_INTERNAL_5},
    {6, RC_ERR_RESPONSE},    {7, RC_ERR_INTERNAL_7},    {8, RC_ERR_INTERNAL_8},
    {9, RC_ERR_PORT_IO},
};

// Not reversible, since several statuses share a result code: six of them become RC_ERR_PORT_IO,
// and both OFFLINE and NOT_READY become RC_ERR_PORT_OFFLINE.
constexpr Translation<uint32_t> kPortStatusCodes[] = {
    {PORT_OK, RC_SUCCESS},
    {PORT_ERR_NO_NAME, RC_ERR_UNKNOWN},
    {PORT_ERR_OFFLINE, RC_ERR_PORT_OFFLINE},
    {PORT_ERR_NOT_READY, RC_ERR_PORT_OFFLINE},
    {PORT_ERR_NO_DATA, RC_ERR_NO_RESPONSE},
    {PORT_ERR_MEMORY, RC_ERR_MEMORY},
    {PORT_ERR_IO_5, RC_ERR_PORT_IO},
    {PORT_ERR_IO_6, RC_ERR_PORT_IO},
    {PORT_ERR_WRITE_RETRY, RC_ERR_PORT_IO},
    {PORT_ERR_IO_8, RC_ERR_PORT_IO},
    {PORT_ERR_IO_9, RC_ERR_PORT_IO},
    {PORT_ERR_IO_A, RC_ERR_PORT_IO},
    {PORT_ERR_WRITE_BUSY, RC_ERR_PORT_BUSY},
    {PORT_ERR_DEVICE, RC_ERR_PORT_DEVICE},
};

// Linear search in which the first row with the key wins. Key is deduced from both the table and
// the argument, so looking up a signed status in the unsigned table does not compile.
template <typename Key, int N>
int32_t Translate(const Translation<Key> (&table)[N], Key key) {
    for (const Translation<Key>& entry : table) {
        if (entry.key == key) return entry.code;
    }
    // Reached by a status that has no row, so a new status stays RC_ERR_UNKNOWN until it is added
    // to its table.
    return RC_ERR_UNKNOWN;
}

}  // namespace

int32_t MapCommandStatus(int32_t status) {
    return Translate(kCommandStatusCodes, status);
}

int32_t MapPortStatus(uint32_t status) {
    return Translate(kPortStatusCodes, status);
}
