#include "site.h"

#include <memory>

#include "exposition.h"
#include "page.h"
#include "probe_policy.h"

namespace prninfo::cli {
namespace {

const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Metrics(const Readings& readings, bool device_label) {
    return {200, kExposition, RenderExposition(readings, device_label), {}};
}

std::shared_ptr<const DeviceReading> ProbeReading(const std::string& target,
                                                  const DevicePoller& poller, ProbeCache& probes,
                                                  Clock::time_point deadline) {
    if (auto configured = poller.Reading(target)) return configured;
    if (auto kept = probes.Kept(target)) return std::make_shared<DeviceReading>(std::move(*kept));
    return std::make_shared<DeviceReading>(probes.Poll(target, target, deadline));
}

}  // namespace

ExporterRoutes MakeSiteRoutes(const SiteSettings& settings, const DevicePoller& poller,
                              ProbeCache& probes) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);

    ExporterRoutes routes;
    routes.metrics = [&poller](Clock::time_point) { return Metrics(poller.Readings(), true); };
    routes.probe = [&poller, &probes, policy](const std::string& target,
                                              Clock::time_point deadline) {
        const ProbeVerdict verdict = JudgeProbeTarget(target, *policy);
        if (verdict.status != 200)
            return HttpAnswer{
                verdict.status, "text/plain; charset=utf-8", verdict.reason + "\n", {}};
        return Metrics({ProbeReading(target, poller, probes, deadline)}, false);
    };
    routes.page = [&settings, &poller](Clock::time_point) {
        PageContext context{settings.version, settings.warn, WallClock::now()};
        // Printer texts end up in the page: no script may run and nothing may be fetched.
        return HttpAnswer{
            200,
            "text/html; charset=utf-8",
            RenderStatusPage(poller.Readings(), context),
            {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
             {"X-Content-Type-Options", "nosniff"}}};
    };
    return routes;
}

}  // namespace prninfo::cli
