#include "progress_display.h"

#include <algorithm>

#include "report/text_escape.h"

namespace prninfo::cli {

namespace {

constexpr int kFinished = 101;
constexpr int kBarWidth = 30;
constexpr size_t kLabelWidth = 36;

std::string Label(const std::string& uri) {
    std::string label = TerminalText(uri);
    if (label.size() > kLabelWidth) {
        size_t keep = kLabelWidth - 3;
        // Not inside a character.
        while (keep > 0 && (static_cast<unsigned char>(label[keep]) & 0xC0) == 0x80) --keep;
        label = label.substr(0, keep) + "...";
    }
    return label;
}

}  // namespace

ProgressDisplay::ProgressDisplay(const std::vector<std::string>& labels, bool enabled)
    : m_enabled(enabled), m_percent(labels.size(), -1) {
    for (const std::string& label : labels) m_labels.push_back(Label(label));
}

ProgressDisplay::~ProgressDisplay() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Erase();
}

void ProgressDisplay::Update(size_t device, int percent) {
    if (!m_enabled || device >= m_percent.size()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    percent = std::clamp(percent, 0, 100);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    Erase();
    print();
    std::fflush(stdout);
    Draw();
}

void ProgressDisplay::Erase() {
    if (m_drawn == 0) return;
    std::fprintf(stderr, "\x1b[%uA\r\x1b[J", static_cast<unsigned>(m_drawn));
    std::fflush(stderr);
    m_drawn = 0;
}

void ProgressDisplay::Draw() {
    for (size_t i = 0; i < m_percent.size(); ++i) {
        const int percent = m_percent[i];
        if (percent < 0 || percent == kFinished) continue;
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stderr, "%-*s [%s%s] %3d%%\n", static_cast<int>(kLabelWidth),
                     m_labels[i].c_str(), std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, '-').c_str(), percent);
        ++m_drawn;
    }
    std::fflush(stderr);
}

}  // namespace prninfo::cli
