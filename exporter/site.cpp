#include "site.h"

#include <memory>
#include <sstream>

#include "build_info.h"
#include "page.h"
#include "probe_policy.h"
#include "report/format_prometheus.h"

namespace prninfo::cli {
namespace {

const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Metrics(const std::vector<DeviceReport>& reports, const SiteSettings& settings,
                   bool fleet) {
    std::ostringstream out;
    PrometheusOptions options;
    options.device_label = fleet;
    options.limits = &settings.warn;
    WritePrometheus(out, reports, options);
    // The exporter's own series once, on /metrics; a /probe answer is about its target alone.
    if (fleet) out << BuildInfoExposition();
    return {200, kExposition, out.str(), {}};
}

std::shared_ptr<const ProbePolicy> PolicyOf(const SiteSettings& settings) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);
    return policy;
}

const ConfiguredDevice* Configured(const SiteSettings& settings, const std::string& uri) {
    for (const auto& device : settings.devices)
        if (device.uri == uri) return &device;
    return nullptr;
}

}  // namespace

ExporterRoutes MakeSiteRoutes(const Live<SiteSettings>& live, DeviceCollection& collection) {
    ExporterRoutes routes;
    routes.metrics = [&live, &collection](Clock::time_point deadline) {
        const auto settings = live.Current();
        return Metrics(collection.CollectAll(settings->devices, deadline), *settings, true);
    };
    routes.probe = [&live, &collection](const std::string& target, Clock::time_point deadline) {
        const auto settings = live.Current();
        const ProbeVerdict verdict = JudgeProbeTarget(target, *PolicyOf(*settings));
        if (verdict.status != 200)
            return HttpAnswer{
                verdict.status, "text/plain; charset=utf-8", verdict.reason + "\n", {}};
        const ConfiguredDevice* known = Configured(*settings, target);
        const ConfiguredDevice device = known ? *known : ConfiguredDevice{target, {}};
        return Metrics({collection.CollectOne(device, deadline)}, *settings, false);
    };
    routes.page = [&live, &collection](Clock::time_point deadline) {
        const auto settings = live.Current();
        const auto start = Clock::now();
        auto reports = collection.CollectAll(settings->devices, deadline);
        PageContext context{settings->version, settings->warn, Clock::now() - start};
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
