// SPDX-License-Identifier: Apache-2.0
#include "wrong_replies.h"

namespace prninfo::sim {
namespace {

// Takes the proper reply to a command and returns the bytes as the configured faults would have
// them sent. WrongReply copies the reply, lets one helper change it according to its kind, then
// may drop the final 00 and last of all may double the result, so each step works on what the one
// before it left. The helpers leave a reply alone when it lacks the framing or length they need.
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kTerminator = 0x00;

// 5F and its data, 00: the positions the faults below change.
constexpr size_t kFirstData = 1;
constexpr size_t kDipThirdByte = kFirstData + 2;
constexpr size_t kDipFourthByte = kFirstData + 3;

bool Underscored(const Bytes& bytes) {
    return bytes.size() >= 2 && bytes.front() == kUnderscore && bytes.back() == kTerminator;
}

// At least one character must stand between 5F and 00. If both faults name the command, noDigits
// wins.
void BreakCounter(const FaultSettings& faults, const Command& command, Bytes& bytes) {
    if (!Underscored(bytes) || bytes.size() < 3) return;
    if (faults.noDigits.Contains(command)) {
        bytes = {kUnderscore, kTerminator};
    } else if (faults.letters.Contains(command)) {
        bytes.insert(bytes.begin() + kFirstData + 1, 'A');  // "1A5320"
    }
}

// Both faults can apply to one reply: 5F 31 32 33 34 00 becomes 5F 31 32 00 00, as the overwrite
// keeps the length and the erase then removes 34.
void BreakDipSwitches(const FaultSettings& faults, const Command& command, Bytes& bytes) {
    if (!Underscored(bytes) || bytes.size() != 6) return;
    // The third byte: the flag pair of the same reply reads only the first two.
    if (faults.dipZero.Contains(command)) bytes[kDipThirdByte] = kTerminator;
    if (faults.shortDip.Contains(command)) bytes.erase(bytes.begin() + kDipFourthByte);
}

// Four bytes mean at least two characters, so the reply really gets shorter: 5F 31 32 00 becomes
// 5F 32 00.
void BreakNumber(const FaultSettings& faults, const Command& command, Bytes& bytes) {
    if (!Underscored(bytes) || bytes.size() < 4 || !faults.shortNumber.Contains(command)) return;
    bytes = {kUnderscore, bytes[bytes.size() - 2], kTerminator};  // its last character
}

void BreakText(const FaultSettings& faults, const Command& command, Bytes& bytes) {
    if (Underscored(bytes) && faults.noHeader.Contains(command)) bytes.erase(bytes.begin());
}

}  // namespace

Bytes WrongReply(const FaultSettings& faults, const Command& command, const Reply& reply) {
    Bytes bytes = reply.bytes;
    switch (reply.kind) {
        case ReplyKind::Counter:
            BreakCounter(faults, command, bytes);
            break;
        case ReplyKind::DipSwitches:
            BreakDipSwitches(faults, command, bytes);
            break;
        case ReplyKind::Number:
            BreakNumber(faults, command, bytes);
            break;
        case ReplyKind::Text:
            BreakText(faults, command, bytes);
            break;
        case ReplyKind::Flags:
        case ReplyKind::DeviceIdNumber:
        case ReplyKind::Marker:
        case ReplyKind::RawByte:
            break;
    }
    // A lone byte has no 00 to leave off, even when it is 00 itself.
    if (reply.kind != ReplyKind::RawByte && !bytes.empty() && bytes.back() == kTerminator &&
        faults.noEnd.Contains(command))
        bytes.pop_back();
    if (faults.twice.Contains(command)) {
        // The copy is needed because a container may not insert a range of its own elements.
        const Bytes once = bytes;
        bytes.insert(bytes.end(), once.begin(), once.end());
    }
    return bytes;
}

}  // namespace prninfo::sim
