// SPDX-License-Identifier: Apache-2.0
#include "exposition_cache.h"

#include <unordered_map>

namespace prninfo::cli {
namespace {

// One device's exposition, family by family: "# HELP name ..." starts one.
template <typename Family>
std::vector<Family> Families(const std::string& text) {
    std::vector<Family> families;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        const std::string line = text.substr(start, end + 1 - start);
        start = end + 1;
        if (line.compare(0, 7, "# HELP ") == 0) {
            families.push_back({line.substr(7, line.find(' ', 7) - 7), line, ""});
        } else if (families.empty()) {
            continue;  // nothing of the format comes before a family
        } else if (line.compare(0, 7, "# TYPE ") == 0) {
            families.back().header += line;
        } else {
            families.back().samples += line;
        }
    }
    return families;
}

}  // namespace

const ExpositionCache::Written& ExpositionCache::Of(
    const std::shared_ptr<const DeviceReading>& reading) {
    auto found = written_.find(reading.get());
    // The same address may hold another reading once the first is gone.
    if (found != written_.end() && found->second.reading.lock() == reading) return found->second;
    Written written{reading, Families<Family>(RenderExposition({reading}, true, &limits_))};
    return written_.insert_or_assign(reading.get(), std::move(written)).first->second;
}

std::string ExpositionCache::Render(const Readings& readings, const WarnLimits& limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limits != limits_) {
        limits_ = limits;
        written_.clear();
    }
    std::vector<const Family*> firsts;  // each family's first, for its header
    std::vector<std::string> samples;
    std::unordered_map<std::string, size_t> index;
    std::map<const DeviceReading*, Written> kept;
    for (const auto& reading : readings) {
        const Written& written = Of(reading);
        for (const Family& family : written.families) {
            auto [at, added] = index.emplace(family.name, firsts.size());
            if (added) {
                firsts.push_back(&family);
                samples.emplace_back();
            }
            samples[at->second] += family.samples;
        }
    }
    size_t size = 0;
    for (size_t i = 0; i < firsts.size(); ++i) size += firsts[i]->header.size() + samples[i].size();
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < firsts.size(); ++i) {
        text += firsts[i]->header;
        text += samples[i];
    }
    // What no reading of this scrape holds is of no more use.
    for (const auto& reading : readings) {
        auto found = written_.find(reading.get());
        if (found != written_.end()) kept.insert(written_.extract(found));
    }
    written_.swap(kept);
    return text;
}

}  // namespace prninfo::cli
