// The exporter's page for a person: every configured device with its identity and counters,
// each counter against its limit where one is set, and the devices that did not answer marked.
// Plain HTML and CSS, nothing fetched from elsewhere and no script.
#ifndef PRNINFO_EXPORTER_PAGE_H
#define PRNINFO_EXPORTER_PAGE_H

#include <chrono>
#include <string>
#include <vector>

#include "report/device_report.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct PageContext {
    std::string version;
    WarnLimits warn;
    std::chrono::duration<double> took{0};  // reading every device
};

std::string RenderStatusPage(const std::vector<DeviceReport>& reports, const PageContext& context);

// What the page writes for a text a printer sent: control bytes as \xNN, markup escaped.
std::string PageText(const std::string& text);

}  // namespace prninfo::cli

#endif
