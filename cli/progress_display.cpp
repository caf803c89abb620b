// SPDX-License-Identifier: Apache-2.0
#include "progress_display.h"

#include <algorithm>

#include "report/text_escape.h"
#include "terminal.h"
#include "text_layout.h"

namespace prninfo::cli {

namespace {

// One above the highest value Update can store after clamping, so no percentage is mistaken for
// it.
constexpr int kFinished = 101;
constexpr size_t kWidestBar = 30;
constexpr size_t kNarrowestBar = 10;
constexpr size_t kWidestLabel = 36;
constexpr size_t kNarrowestLabel = 8;
// " [" and "] 100%"
constexpr size_t kBarFrame = 2 + 6;
constexpr size_t kColumnsUnknown = 80;

std::string Percent(int percent) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d%%", percent);
    return text;
}

}  // namespace

// With 80 columns, a 20-column label and 40%, room is 79, the bar gets its full 30 and 12 of them
// are filled. With 40 columns and a 36-column label, the bar shrinks to 10 and the label is cut to
// 21.
std::string ProgressLine(const std::string& label, size_t label_columns, int percent,
                         size_t columns) {
    // The last column stays empty: a terminal that has written into it may wrap on its own.
    const size_t room = columns > 1 ? columns - 1 : 0;
    const std::string number = Percent(percent);
    // Below 26 columns even the shortest label and bar don't fit.
    if (room < kNarrowestLabel + kBarFrame + kNarrowestBar) {
        // No room for a bar: the label and the percentage, or nothing.
        if (room < number.size() + 2) return {};
        return FitColumns(label, room - number.size() - 1) + " " + number;
    }
    label_columns = std::min(label_columns, kWidestLabel);
    // The inner min stops the unsigned subtraction from wrapping when the label alone would fill
    // the line.
    const size_t bar =
        std::clamp(room - std::min(room, label_columns + kBarFrame), kNarrowestBar, kWidestBar);
    const size_t shown = std::min(label_columns, room - kBarFrame - bar);
    const std::string name = FitColumns(label, shown);
    const size_t filled = static_cast<size_t>(std::clamp(percent, 0, 100)) * bar / 100;
    return name + std::string(shown - std::min(shown, DisplayColumns(name)), ' ') + " [" +
           std::string(filled, '#') + std::string(bar - filled, '-') + "] " + number;
}

ProgressDisplay::ProgressDisplay(const std::vector<std::string>& labels, bool enabled)
    : m_enabled(enabled), m_percent(labels.size(), -1) {
    for (const std::string& label : labels) m_labels.push_back(TerminalText(label));
}

ProgressDisplay::~ProgressDisplay() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Erase();
}

void ProgressDisplay::Update(size_t device, int percent) {
    // Read without the lock: neither the flag nor the vector's size changes after construction.
    if (!m_enabled || device >= m_percent.size()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    percent = std::clamp(percent, 0, 100);
    // An unchanged value needs no redraw, and a late update must not bring back a finished bar.
    if (m_percent[device] == percent || m_percent[device] == kFinished) return;
    m_percent[device] = percent;
    Erase();
    Draw();
}

void ProgressDisplay::Finish(size_t device) {
    if (!m_enabled || device >= m_percent.size()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_percent[device] = kFinished;
    Erase();
    Draw();
}

void ProgressDisplay::Above(const std::function<void()>& print) {
    if (!m_enabled) {
        print();
        return;
    }
    // The lock is held while print runs, so print must not call Update, Finish or Above on this
    // display: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    Erase();
    print();
    // Pushes the text out before the bars go to stderr, or it could land below them.
    std::fflush(stdout);
    Draw();
}

// The caller holds m_mutex, as for Draw. The cursor goes up by the lines drawn, then everything
// from there to the end of the screen is cleared.
void ProgressDisplay::Erase() {
    if (m_drawn == 0) return;
    std::fprintf(stderr, "\x1b[%uA\r\x1b[J", static_cast<unsigned>(m_drawn));
    std::fflush(stderr);
    m_drawn = 0;
}

void ProgressDisplay::Draw() {
    // Asked at each redraw: the terminal may have been resized since.
    const size_t columns = TerminalColumns(Stream::Stderr).value_or(kColumnsUnknown);
    size_t label_columns = 0;
    for (size_t i = 0; i < m_percent.size(); ++i) {
        // Only running devices count, so a finished one with a long label no longer widens the
        // rest.
        if (m_percent[i] >= 0 && m_percent[i] != kFinished)
            label_columns = std::max(label_columns, DisplayColumns(m_labels[i]));
    }
    for (size_t i = 0; i < m_percent.size(); ++i) {
        const int percent = m_percent[i];
        if (percent < 0 || percent == kFinished) continue;
        const std::string line = ProgressLine(m_labels[i], label_columns, percent, columns);
        std::fprintf(stderr, "%s\n", line.c_str());
        // Counts one terminal line per bar, which holds because ProgressLine keeps within the
        // width; an empty result still takes its line.
        ++m_drawn;
    }
    std::fflush(stderr);
}

}  // namespace prninfo::cli
