// SPDX-License-Identifier: Apache-2.0
// One progress bar per device on stderr, redrawn in place; output for stdout is written above
// the bars so the two never mix on a terminal. Each bar takes one line of the terminal as wide
// as it is at each redraw, so that erasing the bars leaves nothing behind.
#ifndef PRNINFO_CLI_PROGRESS_DISPLAY_H
#define PRNINFO_CLI_PROGRESS_DISPLAY_H

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace prninfo::cli {

class ProgressDisplay {
public:
    // Disabled: every call does nothing but run what Above() is given.
    ProgressDisplay(const std::vector<std::string>& labels, bool enabled);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // From any thread.
    void Update(size_t device, int percent);
    // Removes the device's bar.
    void Finish(size_t device);
    // Runs print with the bars taken away, then draws them again.
    void Above(const std::function<void()>& print);

private:
    void Erase();
    void Draw();

    const bool m_enabled;
    std::mutex m_mutex;
    std::vector<std::string> m_labels;
    std::vector<int> m_percent;  // -1: not started, 101: finished
    size_t m_drawn = 0;          // lines of the terminal the bars now take
};

// One bar's line, "LABEL [####------]  40%", in at most `columns` - 1 columns, the label padded
// to `label_columns` (at most 36) so that the bars of several devices line up: the bar narrows,
// then the label is cut, then the bar goes.
std::string ProgressLine(const std::string& label, size_t label_columns, int percent,
                         size_t columns);

}  // namespace prninfo::cli

#endif
