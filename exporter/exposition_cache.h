// SPDX-License-Identifier: Apache-2.0
// /metrics for a fleet without writing every device's samples at each scrape: a device's samples
// are written once per reading (a reading never changes; a poll makes a new one) and kept, and a
// scrape only gathers them family by family. A thousand devices make a few megabytes of text;
// written afresh, that alone took most of a scrape's time.
#ifndef PRNINFO_EXPORTER_EXPOSITION_CACHE_H
#define PRNINFO_EXPORTER_EXPOSITION_CACHE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exposition.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

class ExpositionCache {
public:
    // The same text as RenderExposition(readings, true, &limits), each family once, its
    // samples in the order of the readings. Thread-safe.
    std::string Render(const Readings& readings, const WarnLimits& limits);

private:
    struct Family {
        std::string name, header, samples;
    };
    struct Written {
        std::weak_ptr<const DeviceReading> reading;  // to tell a reading that went
        std::vector<Family> families;
    };
    const Written& Of(const std::shared_ptr<const DeviceReading>& reading);

    std::mutex mutex_;
    WarnLimits limits_;  // those the kept samples were written with
    std::map<const DeviceReading*, Written> written_;
};

}  // namespace prninfo::cli

#endif
