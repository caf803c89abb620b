// SPDX-License-Identifier: Apache-2.0
#include "device.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace prninfo::sim {
namespace {

// Answers commands from a fixed profile and a set of counters that grow with time. Nothing runs in
// the background: wear is worked out when someone asks, so Respond, Counter, Counters and CatchUp
// call ApplyWear with the caller's time before they look at a counter. Growth, resets and restores
// bump m_generation, which Generation hands to whoever saves the state. Public methods that touch
// the counters lock m_mutex; the private helpers do not, since their callers hold it and a
// std::mutex cannot be locked twice by one thread.
constexpr uint8_t kDipFirst = 0x6F;
constexpr uint8_t kDipOther = 0x70;
constexpr uint8_t kStatusFlags = 0x21;
constexpr uint8_t kDeviceId = 0x01;
constexpr uint8_t kDeviceIdNumber = 0x24;
constexpr uint8_t kNumber = 0x74;
constexpr uint8_t kSingleFlag = 0x60;
constexpr uint8_t kPaper = 0x6E;
// Added to a counter's number to ask for its cumulative value: counter 20 is read as 20, its
// cumulative value as 148.
constexpr uint16_t kCumulativeOffset = 128;

// A counter at the top of its 32 bits stays there: wrapped, the cumulative value would fall
// below the current one, and the state file written from it would be refused at the next start.
uint32_t Add(uint32_t value, uint64_t by) {
    // Summed in 64 bits so that the overflow shows: 4294967290 plus 10 is cut to 4294967295
    // instead of wrapping to 4.
    const uint64_t sum = static_cast<uint64_t>(value) + by;
    constexpr uint64_t kTop = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::min(sum, kTop));
}

}  // namespace

Device::Device(Profile profile) : m_profile(std::move(profile)) {
    for (const ProfileCounter& counter : m_profile.counters) {
        m_names[counter.number] = counter.name;
        m_counters[counter.name] = {counter.current, counter.cumulative};
    }
}

// The profile's texts come first and override the special selectors below. A special selector
// whose value the profile lacks returns nothing straight away, without a look at otherInformation,
// which serves only selectors the switch does not name.
std::optional<Reply> Device::AnswerInformation(uint8_t selector) const {
    const Profile& p = m_profile;
    const auto text = p.texts.find(selector);
    if (text != p.texts.end()) return Reply{TextReply(text->second), ReplyKind::Text};
    switch (selector) {
        case kDipFirst:
        case kDipOther: {
            const auto& pair = p.dipSwitches[selector == kDipFirst ? 0 : 1];
            if (!pair) return std::nullopt;
            return Reply{DipSwitchReply((*pair)[0], (*pair)[1]), ReplyKind::DipSwitches};
        }
        case kStatusFlags:
            if (!p.statusFlags) return std::nullopt;
            return Reply{StatusFlagsReply(p.statusFlags->flag1, p.statusFlags->flag2,
                                          p.statusFlags->flag3, p.statusFlags->flag4),
                         ReplyKind::Flags};
        case kDeviceId:
            if (!p.deviceId) return std::nullopt;
            return Reply{Bytes{p.deviceId->byte}, ReplyKind::RawByte};
        case kDeviceIdNumber:
            if (!p.deviceId || !p.deviceId->extended) return std::nullopt;
            return Reply{DeviceIdNumberReply(p.deviceId->number), ReplyKind::DeviceIdNumber};
        case kNumber:
            if (!p.number) return std::nullopt;
            return Reply{NumberReply(*p.number), ReplyKind::Number};
        case kSingleFlag:
            if (!p.singleFlag) return std::nullopt;
            return Reply{SingleFlagReply(*p.singleFlag), ReplyKind::Flags};
        case kPaper:
            if (!p.paper) return std::nullopt;
            return Reply{PaperReply(p.paper->widthMm, p.paper->resolutionDpi), ReplyKind::Flags};
        default:
            break;
    }
    const auto other = p.otherInformation.find(selector);
    if (other == p.otherInformation.end()) return std::nullopt;
    if (other->second.rawByte) return Reply{Bytes{other->second.byte}, ReplyKind::RawByte};
    return Reply{TextReply(other->second.text), ReplyKind::Text};
}

// A counter's own number wins over the offset: if the profile has both 20 and 148, then 148 reads
// the current value of counter 148, and the cumulative value of 20 cannot be reached.
std::optional<Reply> Device::ReadCounter(uint16_t number) {
    auto own = m_names.find(number);
    if (own != m_names.end())
        return Reply{DecimalReply(m_counters[own->second].current), ReplyKind::Counter};
    if (number >= kCumulativeOffset) {
        auto base = m_names.find(static_cast<uint16_t>(number - kCumulativeOffset));
        if (base != m_names.end())
            return Reply{DecimalReply(m_counters[base->second].cumulative), ReplyKind::Counter};
    }
    return std::nullopt;
}

// Clears the current value and keeps the cumulative one. An unknown number changes nothing, and
// the offset is not applied, so a cumulative value cannot be reset this way.
void Device::ResetCounter(uint16_t number) {
    auto own = m_names.find(number);
    if (own == m_names.end()) return;
    m_counters[own->second].current = 0;
    ++m_generation;
}

std::optional<Reply> Device::Respond(const Command& command, TimePoint now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the command, not after: lines printed before a reset must be counted before it clears
    // the counter, or they would turn up in the new count.
    ApplyWear(now);
    switch (command.kind) {
        case CommandKind::Information:
            return AnswerInformation(command.selector);
        case CommandKind::MarkerQuery:
            if (!m_profile.markerText) return std::nullopt;
            return Reply{MarkerBlock(*m_profile.markerText), ReplyKind::Marker};
        case CommandKind::CounterRead:
            return ReadCounter(command.number);
        case CommandKind::CounterReset:
            ResetCounter(command.number);
            return std::nullopt;
    }
    return std::nullopt;
}

// Takes no lock itself, because Respond does.
std::optional<Bytes> Device::Answer(const Command& command, TimePoint now) {
    std::optional<Reply> reply = Respond(command, now);
    if (!reply) return std::nullopt;
    return std::move(reply->bytes);
}

void Device::SetWear(double linesPerSecond, TimePoint start) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Time up to `start` is settled at the old rate first; set earlier, the new rate would be
    // applied to it too.
    ApplyWear(start);
    // Negative, infinite and NaN rates become 0, which stops the wear.
    m_wearRate = linesPerSecond > 0 && std::isfinite(linesPerSecond) ? linesPerSecond : 0;
    m_wearSince = start;
    m_wornAtRate = Duration::zero();
    // Lines counted so far become the base for the new rate, whose own time starts again at zero.
    // A fraction of a line left over from the old rate is dropped.
    m_linesAtEarlierRates = m_wearLinesCounted;
}

// A counter the profile lacks is skipped, so wear works with any set of counters. Without growth
// the generation stays as it is, and a saver sees no work.
void Device::Grow(const char* name, uint64_t by) {
    auto it = m_counters.find(name);
    if (it == m_counters.end() || by == 0) return;
    it->second.current = Add(it->second.current, by);
    it->second.cumulative = Add(it->second.cumulative, by);
    ++m_generation;
}

void Device::ApplyWear(TimePoint now) {
    // At rate 0 m_wearSince stands still, but SetWear moves it to the new start, so the idle time
    // is never counted. A `now` that is not later than the last one adds nothing.
    if (m_wearRate <= 0 || now <= m_wearSince) return;
    m_wornAtRate += now - m_wearSince;
    m_wornInAll += now - m_wearSince;
    m_wearSince = now;
    const double nanoseconds = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(m_wornAtRate).count());
    // Lines are computed from the total time at this rate, then the ones already counted are taken
    // off. At 10 lines a second, two looks 0.25 s apart give 2 and then 5 in total, so 2 and 3 new
    // ones; rounding each slice down would give 2 and 2.
    const uint64_t lines =
        m_linesAtEarlierRates + static_cast<uint64_t>(std::floor(nanoseconds * m_wearRate / 1e9));
    // Taken from the time at every rate, so part of a second left at a rate change still counts
    // towards the next whole one.
    const uint64_t wholeSeconds = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(m_wornInAll).count());
    const uint64_t newLines = lines - m_wearLinesCounted;
    const uint64_t newSeconds = wholeSeconds - m_wearSecondsCounted;
    // A difference of whole cuts, so that lines short of a cut carry over: going from 39 to 41
    // lines gives 1 - 0 = 1 cut, though only 2 lines are new.
    const uint64_t newCuts = lines / kLinesPerCut - m_wearLinesCounted / kLinesPerCut;
    m_wearLinesCounted = lines;
    m_wearSecondsCounted = wholeSeconds;
    Grow("line_feed", newLines);
    Grow("machine_line_feed", newLines);
    Grow("head_energization", newLines * kHeadEnergizationPerLine);
    Grow("auto_cut", newCuts);
    Grow("product_active_time", newSeconds);
}

std::optional<CounterValue> Device::Counter(const std::string& name, TimePoint now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApplyWear(now);
    auto it = m_counters.find(name);
    if (it == m_counters.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, CounterValue> Device::Counters(TimePoint now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApplyWear(now);
    return m_counters;
}

// Counts no wear first: wear still outstanding is added on top of the restored values at the next
// look. The generation goes up even if no name matched.
void Device::RestoreCounters(const std::map<std::string, CounterValue>& values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [name, value] : values) {
        auto it = m_counters.find(name);
        if (it != m_counters.end()) it->second = value;
    }
    ++m_generation;
}

void Device::CatchUp(TimePoint now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApplyWear(now);
}

uint64_t Device::Generation() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

}  // namespace prninfo::sim
