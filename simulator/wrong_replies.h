// SPDX-License-Identifier: Apache-2.0
// Replies made wrong on purpose, as a misbehaving device sends them: each fault changes only the
// replies it fits (a counter's digits, a DIP-switch block, the number, a text) and leaves the
// others as they are.
#ifndef PRNINFO_SIM_WRONG_REPLIES_H
#define PRNINFO_SIM_WRONG_REPLIES_H

#include "command_decoder.h"
#include "faults.h"
#include "reply_framing.h"

namespace prninfo::sim {

// The bytes the device sends for `reply` to `command` under `faults`.
Bytes WrongReply(const FaultSettings& faults, const Command& command, const Reply& reply);

}  // namespace prninfo::sim

#endif
