// SPDX-License-Identifier: Apache-2.0
// What the exporter serves: the configured devices' latest readings on /metrics and on its page,
// one device per /probe.
#ifndef PRNINFO_EXPORTER_SITE_H
#define PRNINFO_EXPORTER_SITE_H

#include <string>
#include <vector>

#include "config.h"
#include "device_poller.h"
#include "http.h"
#include "name_lookup.h"
#include "probe_allow.h"
#include "probe_cache.h"
#include "reload.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct SiteSettings {
    std::vector<ConfiguredDevice> devices;
    bool allow_sim = false;
    WarnLimits warn;                             // for the page and the _limit gauges
    std::vector<ProbeAllowPattern> probe_allow;  // --probe-allow, besides the default
    std::string version;
};

// The routes keep references to every argument, which must outlive them. A probe of a configured
// device answers from its background readings; any other target is polled through `probes`.
// Each request reads the settings in force when it starts. The routes have no reload: the
// caller adds it.
Routes MakeSiteRoutes(const Live<SiteSettings>& settings, const DevicePoller& poller,
                      ProbeCache& probes, NameLookup& names);

}  // namespace prninfo::cli

#endif
