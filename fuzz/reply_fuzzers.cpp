// SPDX-License-Identifier: Apache-2.0
// One libFuzzer target per reply parser and extractor; the build picks one with
// -DPRNINFO_FUZZ_TARGET=Fuzz<Function>. The input is the reply, except where a target takes a
// leading byte for the parser's other argument (position, code byte, selector). Each target checks
// what must hold whatever the bytes: statuses from the documented set, outputs written only as
// documented, and blocks copied from where the framing says.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "command/byte_array.h"
#include "command/direct_commands.h"
#include "command/reply_parsers.h"
#include "fuzz_check.h"
#include "result_codes.h"

namespace reply_fuzzers {

// Preset for 32-bit outputs. It is neither 0 nor 1, so a flag that was written can be told from
// one left alone; cast to int32_t it is a negative number.
constexpr uint32_t kUnset = 0xA5A5A5A5u;
// Preset for length outputs. A successful copy is at least 1 byte long and a failure that does
// write reports 0, so -77 can only mean "not written".
constexpr int32_t kUnsetLength = -77;
// Being below every index and every count, it lets a test such as dataBytes < 4 cover both "no
// block" and "block too short".
constexpr int32_t kNone = -1;
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kEquals = 0x3D;
// Replies longer than this are not worth the time: every framing shows up in a few bytes.
constexpr size_t kMaxReply = 1 << 16;

bool IsDigit(uint8_t byte) {
    return byte >= 0x30 && byte <= 0x39;
}

// A negative from is raised to 0, and a from at or past the end finds nothing, so callers may pass
// h + 1 without checking it against the length first.
int32_t IndexOf(const ExactBuffer& reply, int32_t from, uint8_t value) {
    for (int32_t i = from < 0 ? 0 : from; i < reply.Length(); ++i) {
        if (reply.Data()[i] == value) return i;
    }
    return kNone;
}

// First h in [0, L-3] with reply[h] = first and reply[h+1] = second.
int32_t HeaderPair(const ExactBuffer& reply, uint8_t first, uint8_t second) {
    // The bound leaves at least one byte behind the pair, so a pair in the last two bytes is not
    // found. In 3D 3D 24 31 00 with second = 24, h = 0 fails on its second byte and h = 1 matches.
    for (int32_t h = 0; h + 2 < reply.Length(); ++h) {
        if (reply.Data()[h] == first && reply.Data()[h + 1] == second) return h;
    }
    return kNone;
}

// First m in [2, L-1] where the three marker bytes end.
int32_t MarkerEnd(const ExactBuffer& reply) {
    const uint8_t* r = reply.Data();
    // Overlapping starts are handled because each end position is tested afresh: 37 37 4D 43 gives
    // m = 3. Replies shorter than 3 bytes skip the loop, so r is not read.
    for (int32_t m = 2; m < reply.Length(); ++m) {
        if (r[m - 2] == 0x37 && r[m - 1] == 0x4D && r[m] == 0x43) return m;
    }
    return kNone;
}

// The block's bytes from start to the first 00 after it, that 00 included, copied to the start
// of the destination (which is as long as the reply), and nothing else written.
void CheckBlockCopy(const ExactBuffer& reply, int32_t start, int32_t copied,
                    const ExactBuffer& destination) {
    // For the reply 5F 41 42 00 with start 1, z is 3 and copied must be 3 (41 42 00); destination
    // byte 3 must still hold its fill.
    const int32_t z = IndexOf(reply, start, 0x00);
    // Must come before the length checks, which use z. Since start is above 0, the header byte
    // stays out of the copy and copied ends up below the reply length.
    FUZZ_CHECK(start > 0 && z != kNone);
    FUZZ_CHECK(copied == z - start + 1);
    FUZZ_CHECK(copied < reply.Length());
    FUZZ_CHECK(std::memcmp(destination.Data(), reply.Data() + start, copied) == 0);
    // Callers hand in a destination freshly filled with kUntouchedByte; reusing one from an
    // earlier call would make this check meaningless.
    FUZZ_CHECK(destination.UntouchedFrom(static_cast<size_t>(copied)));
}

// A header found at start - 1 (or earlier) with no 00 behind it ends in failure.
bool BlockClosed(const ExactBuffer& reply, int32_t start) {
    // start may equal the length when the header is the last thing in the reply; that counts as
    // not closed.
    return start < reply.Length() && IndexOf(reply, start, 0x00) != kNone;
}

// Data start of the first underscore block, or kNone.
int32_t UnderscoreStart(const ExactBuffer& reply) {
    if (reply.Length() < 2) return kNone;
    const int32_t h = IndexOf(reply, 0, kUnderscore);
    // Looking at the first 5F alone is enough: if no 00 follows it, none follows a later 5F
    // either. A second 5F inside the block is plain data, so 5F 41 5F 00 starts at 1 and holds 41
    // 5F.
    return h == kNone || !BlockClosed(reply, h + 1) ? kNone : h + 1;
}

// Counterpart of UnderscoreStart for the two-byte header 3D, code. The code can be any byte, even
// 00: 3D 00 00 has its pair at 0, its data start at 2 and an empty block closed by the last byte.
int32_t EqualsStart(const ExactBuffer& reply, uint8_t code) {
    if (reply.Length() < 3) return kNone;
    const int32_t h = HeaderPair(reply, kEquals, code);
    return h == kNone || !BlockClosed(reply, h + 2) ? kNone : h + 2;
}

// Same result convention for the three-byte marker: the data starts right behind its last byte,
// and kNone covers both a missing marker and a block without its 00.
int32_t MarkerStart(const ExactBuffer& reply) {
    if (reply.Length() < 3) return kNone;
    const int32_t m = MarkerEnd(reply);
    return m == kNone || !BlockClosed(reply, m + 1) ? kNone : m + 1;
}

// Data bytes of the first underscore block (its 00 excluded), or kNone when there is none.
int32_t UnderscoreDataBytes(const ExactBuffer& reply) {
    const int32_t start = UnderscoreStart(reply);
    // A header followed directly by 00 gives 0, which differs from kNone. For 5F 31 32 00 the
    // result is 3 - 1 = 2.
    return start == kNone ? kNone : IndexOf(reply, start, 0x00) - start;
}

int32_t EqualsDataBytes(const ExactBuffer& reply, uint8_t code) {
    const int32_t start = EqualsStart(reply, code);
    return start == kNone ? kNone : IndexOf(reply, start, 0x00) - start;
}

bool IsFlag(uint32_t value) {
    return value == 0 || value == 1;
}

// For parsers that may fail after writing some of their outputs: each output must hold either its
// preset or a proper flag, with nothing in between.
bool IsFlagOrUnset(uint32_t value) {
    return value == kUnset || IsFlag(value);
}

// The block at start read as a signed number: a leading minus never gives a positive number, its
// absence never a negative one.
void CheckSign(const ExactBuffer& reply, int32_t start, int32_t number) {
    // The skip loop has no length check. It relies on start coming from UnderscoreStart or
    // EqualsStart, which guarantee a 00 at or behind start, and 00 is not whitespace. The bytes
    // skipped are the ones isspace accepts in the C locale.
    int32_t i = start;
    const uint8_t* r = reply.Data();
    while ((r[i] >= 0x09 && r[i] <= 0x0D) || r[i] == 0x20) ++i;
    if (r[i] == 0x2D) {
        // Zero passes on both sides, so "-0" and text without digits are fine. The other branch
        // also demands that a long run of digits without a minus does not wrap into a negative
        // number.
        FUZZ_CHECK(number <= 0);
    } else {
        FUZZ_CHECK(number >= 0);
    }
}

// A view into the fuzz input, not a copy: pRest is valid only as long as the input it was split
// from.
struct Split {
    uint8_t nFirst;
    const uint8_t* pRest;
    size_t nRest;
};

Split SplitFirst(const uint8_t* data, size_t size) {
    // Empty input still yields a usable case: argument byte 0 with an empty reply.
    if (size == 0) return Split{0, data, 0};
    return Split{data[0], data + 1, size - 1};
}

void FuzzParseDecimal(const uint8_t* data, size_t size) {
    const Split input = SplitFirst(data, size);
    // The position byte as a small signed number, with its two ends standing for the extremes.
    const int8_t small = static_cast<int8_t>(input.nFirst);
    // Byte 80 becomes INT32_MIN and 7F becomes INT32_MAX; the rest map to -127..126, so FF is -1.
    // This reaches starts before, inside and far past the reply with a single byte.
    const int32_t start = small == INT8_MIN ? INT32_MIN : small == INT8_MAX ? INT32_MAX : small;
    const ExactBuffer reply(input.pRest, input.nRest);
    const int32_t length = reply.Length();

    int32_t position = start;
    const uint32_t value = ParseDecimal(reply.Data(), length, &position);
    if (start < 0 || start >= length) {
        // A start outside the reply must give 0 and leave the position where it was, INT32_MIN and
        // INT32_MAX included.
        FUZZ_CHECK(value == 0 && position == start);
    } else {
        // position may equal start, when the byte there is no digit; the loop then does nothing
        // and the expected value is 0.
        FUZZ_CHECK(position >= start && position <= length);
        uint32_t expected = 0;
        for (int32_t i = start; i < position; ++i) {
            FUZZ_CHECK(IsDigit(reply.Data()[i]));
            // Unsigned arithmetic wraps modulo 2^32, and the parser must wrap the same way:
            // "4294967297" has to come out as 1.
            expected = expected * 10u + (reply.Data()[i] - 0x30u);
        }
        // Together with the digit check in the loop, this pins the end exactly: the parser may
        // stop neither early nor late.
        FUZZ_CHECK(position == length || !IsDigit(reply.Data()[position]));
        FUZZ_CHECK(value == expected);
    }

    int32_t untouched = start;
    // The length is still the real one here, so the null pointer itself has to be noticed, not an
    // empty length.
    FUZZ_CHECK(ParseDecimal(nullptr, length, &untouched) == 0 && untouched == start);
    FUZZ_CHECK(ParseDecimal(reply.Data(), length, nullptr) == 0);
}

// ExtractUnderscoreBlock and ExtractEqualsBlock fill a ReplyBlock over a destination as long as
// the reply; start is where the block's data must begin, kNone when the reply has no block.
template <typename Extract>
void CheckReplyBlockExtractor(const ExactBuffer& reply, int32_t start, Extract extract) {
    ExactBuffer destination(reply.Size(), kUntouchedByte);
    // The block only points at the destination; the ExactBuffer keeps the memory and has to
    // outlive it.
    ReplyBlock block = {kUnsetLength, destination.Data()};
    const int32_t status = extract(reply.Data(), &block);
    if (status == CMD_OK) {
        FUZZ_CHECK(start != kNone);
        CheckBlockCopy(reply, start, block.nLength, destination);
    } else {
        // An empty reply lands here with CMD_ERR_RESPONSE, whereas a null one must give
        // CMD_ERR_PARAMETER, so reply.Data() has to be non-null even at length 0.
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && start == kNone);
        FUZZ_CHECK(block.nLength == kUnsetLength && destination.UntouchedFrom(0));
    }

    // A fresh block is needed because the first call may have set nLength. Only the length is
    // checked afterwards, as the destination may already hold copied bytes.
    ReplyBlock untouched = {kUnsetLength, destination.Data()};
    FUZZ_CHECK(extract(nullptr, &untouched) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(untouched.nLength == kUnsetLength);
    FUZZ_CHECK(extract(reply.Data(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzExtractUnderscoreBlock(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    CheckReplyBlockExtractor(reply, UnderscoreStart(reply),
                             [&](const uint8_t* bytes, ReplyBlock* block) {
                                 return ExtractUnderscoreBlock(bytes, reply.Length(), block);
                             });
}

void FuzzExtractEqualsBlock(const uint8_t* data, size_t size) {
    // The first input byte becomes the code to search for, which lets the fuzzer try every header
    // code, and the rest is the reply.
    const Split input = SplitFirst(data, size);
    const ExactBuffer reply(input.pRest, input.nRest);
    CheckReplyBlockExtractor(
        reply, EqualsStart(reply, input.nFirst), [&](const uint8_t* bytes, ReplyBlock* block) {
            return ExtractEqualsBlock(bytes, input.nFirst, reply.Length(), block);
        });
}

// ExtractMarkerBlock and ExtractTextReply copy into a destination and report a copied length.
// failedLength is what the length out must hold after a failure.
template <typename Extract>
void CheckCopyingExtractor(const ExactBuffer& reply, int32_t start, int32_t failedLength,
                           Extract extract) {
    ExactBuffer destination(reply.Size(), kUntouchedByte);
    int32_t copied = kUnsetLength;
    const int32_t status = extract(reply.Data(), destination.Data(), &copied);
    if (status == CMD_OK) {
        FUZZ_CHECK(start != kNone);
        CheckBlockCopy(reply, start, copied, destination);
    } else {
        // failedLength is a parameter because the two extractors differ here: one leaves the
        // length alone on failure, the other may set it to 0.
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && start == kNone);
        FUZZ_CHECK(copied == failedLength && destination.UntouchedFrom(0));
    }

    // Reset first, since the call above may have written it. The check after the next two calls
    // then proves that neither a null reply nor a null destination touches the length.
    copied = kUnsetLength;
    FUZZ_CHECK(extract(nullptr, destination.Data(), &copied) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(extract(reply.Data(), nullptr, &copied) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(copied == kUnsetLength);
    FUZZ_CHECK(extract(reply.Data(), destination.Data(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzExtractMarkerBlock(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    CheckCopyingExtractor(reply, MarkerStart(reply), kUnsetLength,
                          [&](const uint8_t* bytes, uint8_t* destination, int32_t* copied) {
                              return ExtractMarkerBlock(bytes, reply.Length(), destination, copied);
                          });
}

void FuzzExtractTextReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    // An empty reply leaves the length out alone; any other failure reports 0 bytes.
    const int32_t failedLength = reply.Length() == 0 ? kUnsetLength : 0;
    CheckCopyingExtractor(reply, UnderscoreStart(reply), failedLength,
                          [&](const uint8_t* bytes, uint8_t* destination, int32_t* copied) {
                              return ExtractTextReply(bytes, reply.Length(), destination, copied);
                          });
}

void FuzzParseCounterReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    uint32_t value = kUnset;
    const int32_t status = ParseCounterReply(reply.Data(), reply.Length(), &value);

    // Only the first 5F is tried: one or more digits, then directly 00.
    const int32_t h = reply.Length() < 3 ? kNone : IndexOf(reply, 0, kUnderscore);
    // p stays kNone when there is no header, and both uses below test that before indexing the
    // reply.
    int32_t p = h == kNone ? kNone : h + 1;
    uint32_t expected = 0;
    while (p != kNone && p < reply.Length() && IsDigit(reply.Data()[p])) {
        expected = expected * 10u + (reply.Data()[p++] - 0x30u);
    }
    // p > h + 1 demands at least one digit. 5F 31 32 00 stops at p = 3 with expected 12 and
    // passes; 5F 00 00 has no digit, and 5F 31 41 00 stops on 41, so both must fail.
    const bool wellFormed = p != kNone && p > h + 1 && p < reply.Length() && reply.Data()[p] == 0;
    if (status == CMD_OK) {
        FUZZ_CHECK(wellFormed && value == expected);
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && !wellFormed && value == kUnset);
    }

    FUZZ_CHECK(ParseCounterReply(nullptr, reply.Length(), &value) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseCounterReply(reply.Data(), reply.Length(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzParseDipSwitchReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    // Two different presets, so that a mix-up of the two outputs on failure would show.
    uint16_t first = 0xA5A5, second = 0x5A5A;
    const int32_t status = ParseDipSwitchReply(reply.Data(), reply.Length(), &first, &second);
    const int32_t dataBytes = UnderscoreDataBytes(reply);
    if (status == CMD_OK) {
        // The block ends at its first 00, so none of the four bytes can be 00: 5F 01 02 00 04 00
        // has only two data bytes and must be rejected.
        FUZZ_CHECK(dataBytes >= 4);
        const uint8_t* d = reply.Data() + UnderscoreStart(reply);
        // Each word has its low byte first: data 01 02 03 04 gives 0x0201 (513) and 0x0403 (1027).
        FUZZ_CHECK(first == d[0] + 256 * d[1] && second == d[2] + 256 * d[3]);
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && dataBytes < 4);
        FUZZ_CHECK(first == 0xA5A5 && second == 0x5A5A);
    }

    uint16_t word = 0xA5A5;
    // One variable can serve as both outputs because no call here may write it; the check at the
    // end covers all three calls.
    FUZZ_CHECK(ParseDipSwitchReply(nullptr, reply.Length(), &word, &word) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseDipSwitchReply(reply.Data(), reply.Length(), nullptr, &word) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseDipSwitchReply(reply.Data(), reply.Length(), &word, nullptr) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(word == 0xA5A5);
}

// ParseDeviceIdReply and ParseNumberReply: a decimal number from the block at start, which must
// hold at least minimum data bytes.
template <typename Parse>
void CheckNumberParser(const ExactBuffer& reply, int32_t start, int32_t dataBytes, int32_t minimum,
                       Parse parse) {
    const int32_t unset = static_cast<int32_t>(kUnset);
    int32_t number = unset;
    const int32_t status = parse(reply.Data(), &number);
    if (status == CMD_OK) {
        // Has to precede CheckSign: with a minimum of at least 1 it also proves that a block
        // exists and start is a real index. start and dataBytes must therefore describe the same
        // header. The number's size is not compared, only its sign.
        FUZZ_CHECK(dataBytes >= minimum);
        CheckSign(reply, start, number);
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && dataBytes < minimum && number == unset);
    }
    FUZZ_CHECK(parse(nullptr, &number) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(parse(reply.Data(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzParseDeviceIdReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    // One data byte is enough here: 3D 24 37 00 must be accepted, while 3D 24 00 must fail.
    CheckNumberParser(reply, EqualsStart(reply, 0x24), EqualsDataBytes(reply, 0x24), 1,
                      [&](const uint8_t* bytes, int32_t* number) {
                          return ParseDeviceIdReply(bytes, reply.Length(), number);
                      });
}

void FuzzParseNumberReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    // Two data bytes are required here: 5F 37 00 must fail, although it is a closed block, and 5F
    // 37 38 00 must pass.
    CheckNumberParser(reply, UnderscoreStart(reply), UnderscoreDataBytes(reply), 2,
                      [&](const uint8_t* bytes, int32_t* number) {
                          return ParseNumberReply(bytes, reply.Length(), number);
                      });
}

void FuzzParseStatusFlags(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    uint32_t first = kUnset, second = kUnset, third = kUnset;
    // Unlike most targets, this one does not predict success from the bytes. A failure may leave
    // some outputs written, so the checks below cover only which combinations are allowed.
    const int32_t status = ParseStatusFlags(reply.Data(), reply.Length(), &first, &second, &third);
    FUZZ_CHECK(status == CMD_OK || status == CMD_ERR_RESPONSE);
    FUZZ_CHECK(IsFlagOrUnset(first) && IsFlagOrUnset(second) && IsFlagOrUnset(third));
    // Written in order, the first two together.
    FUZZ_CHECK((first == kUnset) == (second == kUnset));
    if (third != kUnset) FUZZ_CHECK(first != kUnset);
    // With the two checks before it, a written third flag implies that all three were written.
    if (status == CMD_OK) FUZZ_CHECK(third != kUnset);
    if (reply.Length() < 4 || HeaderPair(reply, kEquals, 0x21) == kNone) {
        // Without a usable header nothing may be written; testing first is enough, since second
        // and third are tied to it above.
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && first == kUnset);
    }

    uint32_t flag = kUnset;
    FUZZ_CHECK(ParseStatusFlags(nullptr, reply.Length(), &flag, &flag, &flag) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseStatusFlags(reply.Data(), reply.Length(), nullptr, &flag, &flag) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseStatusFlags(reply.Data(), reply.Length(), &flag, nullptr, &flag) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseStatusFlags(reply.Data(), reply.Length(), &flag, &flag, nullptr) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(flag == kUnset);
}

void FuzzParseStatusFlag(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    uint32_t flag = kUnset;
    const int32_t status = ParseStatusFlag(reply.Data(), reply.Length(), &flag);
    const int32_t h = reply.Length() < 4 ? kNone : HeaderPair(reply, kEquals, 0x21);
    // The flag sits two bytes behind the pair, at h + 4, so with h = 0 the reply needs at least 5
    // bytes. No closing 00 is asked for. 3D 21 00 00 03 gives 3 & 1 = 1.
    const bool wellFormed = h != kNone && h + 4 < reply.Length();
    if (status == CMD_OK) {
        FUZZ_CHECK(wellFormed && flag == (reply.Data()[h + 4] & 1u));
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && !wellFormed && flag == kUnset);
    }
    FUZZ_CHECK(ParseStatusFlag(nullptr, reply.Length(), &flag) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseStatusFlag(reply.Data(), reply.Length(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzParseFlagPair(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    uint32_t first = kUnset, second = kUnset;
    const int32_t status = ParseFlagPair(reply.Data(), reply.Length(), &first, &second);
    FUZZ_CHECK(status == CMD_OK || status == CMD_ERR_RESPONSE);
    FUZZ_CHECK(IsFlagOrUnset(first) && IsFlagOrUnset(second));
    // The outputs are written in order, so a failure may leave only the first one set, but not
    // only the second.
    if (second != kUnset) FUZZ_CHECK(first != kUnset);
    if (status == CMD_OK) FUZZ_CHECK(second != kUnset);

    uint32_t flag = kUnset;
    FUZZ_CHECK(ParseFlagPair(nullptr, reply.Length(), &flag, &flag) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseFlagPair(reply.Data(), reply.Length(), nullptr, &flag) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseFlagPair(reply.Data(), reply.Length(), &flag, nullptr) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(flag == kUnset);
}

void FuzzParseSingleFlag(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    uint32_t flag = kUnset;
    const int32_t status = ParseSingleFlag(reply.Data(), reply.Length(), &flag);
    const int32_t dataBytes = EqualsDataBytes(reply, 0x60);
    if (status == CMD_OK) {
        // The flag is the low bit of the first data byte, so 3D 60 02 00 gives 0 and 3D 60 03 00
        // gives 1. The empty block 3D 60 00 has 0 data bytes and must fail.
        FUZZ_CHECK(dataBytes >= 1 && flag == (reply.Data()[EqualsStart(reply, 0x60)] & 1u));
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && dataBytes < 1 && flag == kUnset);
    }
    FUZZ_CHECK(ParseSingleFlag(nullptr, reply.Length(), &flag) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParseSingleFlag(reply.Data(), reply.Length(), nullptr) == CMD_ERR_PARAMETER);
}

void FuzzParsePaperInfo(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    const int32_t unset = static_cast<int32_t>(kUnset);
    int32_t width = unset, resolution = unset;
    const int32_t status = ParsePaperInfo(reply.Data(), reply.Length(), &width, &resolution);
    const int32_t dataBytes = EqualsDataBytes(reply, 0x6E);
    if (status == CMD_OK) {
        FUZZ_CHECK(dataBytes >= 1);
        // Only the permitted results are checked, not which data byte leads to which; any
        // non-empty block must yield one of these pairs.
        FUZZ_CHECK(width == 58 || width == 80);
        FUZZ_CHECK(resolution == 180 || resolution == 203);
    } else {
        FUZZ_CHECK(status == CMD_ERR_RESPONSE && dataBytes < 1);
        FUZZ_CHECK(width == unset && resolution == unset);
    }
    FUZZ_CHECK(ParsePaperInfo(nullptr, reply.Length(), &width, &resolution) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParsePaperInfo(reply.Data(), reply.Length(), nullptr, &resolution) ==
               CMD_ERR_PARAMETER);
    FUZZ_CHECK(ParsePaperInfo(reply.Data(), reply.Length(), &width, nullptr) == CMD_ERR_PARAMETER);
}

// Where the data of the first header start: after 5F, or after 3D and the selector byte; kNone
// when that first header is unusable. Only the first header is tried.
int32_t PrinterInfoStart(const ExactBuffer& reply, uint8_t selector) {
    const uint8_t* r = reply.Data();
    for (int32_t h = 0; h < reply.Length(); ++h) {
        if (r[h] == kUnderscore) return h + 1;
        if (r[h] == kEquals) {
            return h + 1 < reply.Length() && r[h + 1] == selector ? h + 2 : kNone;
        }
    }
    return kNone;
}

void FuzzExtractPrinterInfoReply(const uint8_t* data, size_t size) {
    const Split input = SplitFirst(data, size);
    const ExactBuffer reply(input.pRest, input.nRest);
    const uint8_t selector = input.nFirst;
    const uint32_t length = static_cast<uint32_t>(reply.Size());

    ByteArray extracted;
    const uint8_t stale[] = {0xEE, 0xEE};
    FUZZ_CHECK(extracted.Append(stale, sizeof stale));  // must be emptied first
    const int32_t status = ExtractPrinterInfoReply(reply.Data(), length, selector, &extracted);
    if (length == 0) {
        // An empty reply counts as a bad parameter here, not as a bad response, and the stale
        // bytes must still be cleared.
        FUZZ_CHECK(status == CMD_ERR_PARAMETER && extracted.Size() == 0);
    } else if (selector == 0x02) {
        // Selector 02 bypasses the framing: the first reply byte is returned as it is, even if it
        // is 5F, 3D or 00.
        FUZZ_CHECK(status == CMD_OK && extracted.Size() == 1);
        FUZZ_CHECK(extracted.Data()[0] == reply.Data()[0]);
    } else {
        const int32_t start = PrinterInfoStart(reply, selector);
        const bool closed = start != kNone && BlockClosed(reply, start);
        if (status == CMD_OK) {
            FUZZ_CHECK(closed);
            const int32_t z = IndexOf(reply, start, 0x00);
            // The closing 00 is left out here, unlike in CheckBlockCopy: 5F 41 42 00 gives 3 - 1 =
            // 2 bytes. An empty block is a success with size 0, and memcmp is then skipped because
            // it must not be given a null pointer.
            FUZZ_CHECK(extracted.Size() == static_cast<uint32_t>(z - start));
            FUZZ_CHECK(extracted.Size() == 0 ||
                       std::memcmp(extracted.Data(), reply.Data() + start, extracted.Size()) == 0);
        } else {
            FUZZ_CHECK(status == CMD_ERR_RESPONSE && !closed && extracted.Size() == 0);
        }
    }

    // Only the selector's low byte counts.
    ByteArray again;
    // Selector 02 becomes 0xABCDEF02 and must still take the single-byte path, with the same
    // status and the same bytes as before.
    const uint32_t wide = 0xABCDEF00u | selector;
    FUZZ_CHECK(ExtractPrinterInfoReply(reply.Data(), length, wide, &again) == status);
    FUZZ_CHECK(again.Size() == extracted.Size());
    FUZZ_CHECK(again.Size() == 0 || std::memcmp(again.Data(), extracted.Data(), again.Size()) == 0);

    // again may still hold bytes from the previous call, so the size check shows that the output
    // is emptied even when the reply is null.
    FUZZ_CHECK(ExtractPrinterInfoReply(nullptr, length, selector, &again) == CMD_ERR_PARAMETER);
    FUZZ_CHECK(again.Size() == 0);
    FUZZ_CHECK(ExtractPrinterInfoReply(reply.Data(), length, selector, nullptr) ==
               CMD_ERR_PARAMETER);
}

void FuzzParseDirectCounterReply(const uint8_t* data, size_t size) {
    const ExactBuffer reply(data, size);
    const uint32_t length = static_cast<uint32_t>(reply.Size());
    uint32_t value = kUnset;
    const int32_t result = ParseDirectCounterReply(reply.Data(), length, &value);
    const int32_t h = IndexOf(reply, 0, kUnderscore);
    const bool closed = h != kNone && BlockClosed(reply, h + 1);
    if (result == RC_SUCCESS) {
        // Any closed underscore block counts as success, whatever its data; the value itself is
        // not compared. Failure must leave it unwritten.
        FUZZ_CHECK(closed);
    } else {
        FUZZ_CHECK(result == RC_ERR_RESPONSE && !closed && value == kUnset);
    }
    FUZZ_CHECK(ParseDirectCounterReply(nullptr, length, &value) == RC_ERR_RESPONSE);
    // The order of the parser's own tests shows here: an empty reply is reported before the
    // missing output, and with a non-empty reply the missing output wins even if there is no
    // block.
    FUZZ_CHECK(ParseDirectCounterReply(reply.Data(), length, nullptr) ==
               (length == 0 ? RC_ERR_RESPONSE : RC_ERR_PORT_DEVICE));
}

}  // namespace reply_fuzzers

// libFuzzer calls this function by its unmangled name, hence extern "C". PRNINFO_FUZZ_TARGET must
// expand to the bare name of one target above.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Checked on the whole input, before a target splits off its leading byte. The cap also keeps
    // every length and index well inside int32_t.
    if (size > reply_fuzzers::kMaxReply) return -1;  // not added to the corpus
    reply_fuzzers::PRNINFO_FUZZ_TARGET(data, size);
    return 0;
}
