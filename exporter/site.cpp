#include "site.h"

#include <sstream>

#include "page.h"
#include "probe_policy.h"
#include "report/format_prometheus.h"

namespace prninfo::cli {
namespace {

const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Metrics(const std::vector<DeviceReport>& reports, bool device_label) {
    std::ostringstream out;
    PrometheusOptions options;
    options.device_label = device_label;
    WritePrometheus(out, reports, options);
    return {200, kExposition, out.str(), {}};
}

const ConfiguredDevice* Configured(const SiteSettings& settings, const std::string& uri) {
    for (const auto& device : settings.devices)
        if (device.uri == uri) return &device;
    return nullptr;
}

}  // namespace

ExporterRoutes MakeSiteRoutes(const SiteSettings& settings, DeviceCollection& collection) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);

    ExporterRoutes routes;
    routes.metrics = [&settings, &collection](Clock::time_point deadline) {
        return Metrics(collection.CollectAll(settings.devices, deadline), true);
    };
    routes.probe = [&settings, &collection, policy](const std::string& target,
                                                    Clock::time_point deadline) {
        const ProbeVerdict verdict = JudgeProbeTarget(target, *policy);
        if (verdict.status != 200)
            return HttpAnswer{
                verdict.status, "text/plain; charset=utf-8", verdict.reason + "\n", {}};
        const ConfiguredDevice* known = Configured(settings, target);
        const ConfiguredDevice device = known ? *known : ConfiguredDevice{target, {}};
        return Metrics({collection.CollectOne(device, deadline)}, false);
    };
    routes.page = [&settings, &collection](Clock::time_point deadline) {
        const auto start = Clock::now();
        auto reports = collection.CollectAll(settings.devices, deadline);
        PageContext context{settings.version, settings.warn, Clock::now() - start};
        // Printer texts end up in the page: no script may run and nothing may be fetched.
        return HttpAnswer{
            200,
            "text/html; charset=utf-8",
            RenderStatusPage(reports, context),
            {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
             {"X-Content-Type-Options", "nosniff"}}};
    };
    return routes;
}

}  // namespace prninfo::cli
