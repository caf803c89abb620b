// SPDX-License-Identifier: Apache-2.0
// The exporter's page for a person: every configured device with its identity and counters as
// last read and how long ago, each counter against its limit where one is set, and the devices
// that did not answer their last poll marked.
// Plain HTML and CSS, nothing fetched from elsewhere and no script.
#ifndef PRNINFO_EXPORTER_PAGE_H
#define PRNINFO_EXPORTER_PAGE_H

#include <chrono>
#include <string>

#include "exposition.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct PageContext {
    std::string version;
    WarnLimits warn;
    WallClock::time_point now = WallClock::now();  // what the readings' ages are counted from
};

std::string RenderStatusPage(const Readings& readings, const PageContext& context);

// What the page writes for a text a printer sent: control bytes as \xNN, markup escaped.
std::string PageText(const std::string& text);

}  // namespace prninfo::cli

#endif
