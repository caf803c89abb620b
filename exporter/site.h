// What the exporter serves: the configured devices on /metrics and on its page, one device per
// /probe, all read through one DeviceCollection.
#ifndef PRNINFO_EXPORTER_SITE_H
#define PRNINFO_EXPORTER_SITE_H

#include <string>
#include <vector>

#include "collection.h"
#include "config.h"
#include "http.h"
#include "reload.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

struct SiteSettings {
    std::vector<ConfiguredDevice> devices;
    bool allow_sim = false;
    WarnLimits warn;  // for the page and the _limit gauges
    std::string version;
};

// The routes keep references to both arguments, which must outlive them. Each request reads the
// settings in force when it starts. The routes have no reload: the caller adds it.
ExporterRoutes MakeSiteRoutes(const Live<SiteSettings>& settings, DeviceCollection& collection);

}  // namespace prninfo::cli

#endif
