#include "site.h"

#include <memory>

#include "build_info.h"
#include "exposition.h"
#include "page.h"
#include "probe_policy.h"

namespace prninfo::cli {
namespace {

const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Metrics(const Readings& readings, const SiteSettings& settings, bool fleet) {
    std::string body = RenderExposition(readings, fleet, &settings.warn);
    // The exporter's own series once, on /metrics; a /probe answer is about its target alone.
    if (fleet) body += BuildInfoExposition();
    return {200, kExposition, std::move(body), {}};
}

std::shared_ptr<const ProbePolicy> PolicyOf(const SiteSettings& settings) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);
    return policy;
}

std::shared_ptr<const DeviceReading> ProbeReading(const std::string& target,
                                                  const DevicePoller& poller, ProbeCache& probes,
                                                  Clock::time_point deadline) {
    if (auto configured = poller.Reading(target)) return configured;
    if (auto kept = probes.Kept(target)) return std::make_shared<DeviceReading>(std::move(*kept));
    return std::make_shared<DeviceReading>(probes.Poll(target, target, deadline));
}

}  // namespace

ExporterRoutes MakeSiteRoutes(const Live<SiteSettings>& live, const DevicePoller& poller,
                              ProbeCache& probes) {
    ExporterRoutes routes;
    routes.metrics = [&live, &poller](Clock::time_point) {
        return Metrics(poller.Readings(), *live.Current(), true);
    };
    routes.probe = [&live, &poller, &probes](const std::string& target,
                                             Clock::time_point deadline) {
        const auto settings = live.Current();
        const ProbeVerdict verdict = JudgeProbeTarget(target, *PolicyOf(*settings));
        if (verdict.status != 200)
            return HttpAnswer{
                verdict.status, "text/plain; charset=utf-8", verdict.reason + "\n", {}};
        return Metrics({ProbeReading(target, poller, probes, deadline)}, *settings, false);
    };
    routes.page = [&live, &poller](Clock::time_point) {
        const auto settings = live.Current();
        PageContext context{settings->version, settings->warn, WallClock::now()};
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
