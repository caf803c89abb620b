// SPDX-License-Identifier: Apache-2.0
#include "site.h"

#include <memory>

#include "build_info.h"
#include "exposition.h"
#include "exposition_cache.h"
#include "page.h"
#include "probe_policy.h"

namespace prninfo::cli {
namespace {

// The content type of Prometheus' text format, shared by /metrics and /probe.
const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Refused(int status, const std::string& reason) {
    return {status, "text/plain; charset=utf-8", reason + "\n", {}};
}

// A /probe answer: about its target alone, which is Prometheus' instance (no device label).
HttpAnswer ProbeMetrics(std::shared_ptr<const DeviceReading> reading,
                        const SiteSettings& settings) {
    return {200, kExposition, RenderExposition({std::move(reading)}, false, &settings.warn), {}};
}

// /metrics: every configured device, and the exporter's own series once.
HttpAnswer FleetMetrics(const Readings& readings, const SiteSettings& settings,
                        ExpositionCache& cache) {
    // The build info is added after the cache's text, so it appears once however many devices
    // there are.
    return {200, kExposition, cache.Render(readings, settings.warn) + BuildInfoExposition(), {}};
}

// Built anew for each probe from the settings in force, so changed settings apply to the next
// probe.
std::shared_ptr<const ProbePolicy> PolicyOf(const SiteSettings& settings) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);
    // Appended to what a new ProbePolicy already allows, not put in its place.
    policy->allow.insert(policy->allow.end(), settings.probe_allow.begin(),
                         settings.probe_allow.end());
    return policy;
}

// What a probe of an unreachable target reads: the device is down, nothing was polled.
std::shared_ptr<const DeviceReading> Unreachable(const std::string& target,
                                                 const std::string& why) {
    auto reading = std::make_shared<DeviceReading>();
    reading->report.uri = target;
    reading->report.transport = UriScheme(target);
    reading->report.open_error = why;
    reading->times.last_attempt = WallClock::now();
    return reading;
}

// Goes from what costs nothing to what costs a poll: parameters, policy, a configured device's
// background reading, a kept probe reading, then the route to the target and a poll. The first
// that yields an answer ends it.
HttpAnswer Probe(const HttpRequest& request, const SiteSettings& settings,
                 const DevicePoller& poller, ProbeCache& probes, NameLookup& names) {
    for (const auto& [name, value] : request.params)
        if (name != "target") return Refused(400, "unknown parameter; /probe takes only target");
    // Counted because Param returns a single value: "?target=a&target=b" counts 2 and is refused
    // instead of one being picked silently.
    const size_t targets = request.params.count("target");
    const std::string target = request.Param("target");
    // Both tests are needed for a clear picture of bad input: "?target=" counts 1 but has an empty
    // value.
    if (targets == 0 || target.empty())
        return Refused(400, "missing target: use /probe?target=URI");
    if (targets > 1) return Refused(400, "more than one target; /probe polls one");
    const auto policy = PolicyOf(settings);
    const ProbeVerdict verdict = JudgeProbeTarget(target, *policy);
    // Judged before any stored reading is used, so a target the policy refuses is not answered
    // from the cache either.
    if (verdict.status != 200) return Refused(verdict.status, verdict.reason);
    if (auto configured = poller.Reading(target)) return ProbeMetrics(configured, settings);
    if (auto kept = probes.Kept(target))
        return ProbeMetrics(std::make_shared<DeviceReading>(std::move(*kept)), settings);
    // Reached only when no stored reading answers. Routing and the poll below share the request's
    // one deadline, so time spent here leaves less for the poll.
    const ProbeRoute route = RouteProbeTarget(target, *policy, names, request.deadline);
    if (route.verdict.status != 200) return Refused(route.verdict.status, route.verdict.reason);
    // An unreachable target is a 200 with a reading that says so, not an HTTP error: the scrape
    // succeeds and the failure shows in the metrics.
    if (!route.unreachable.empty())
        return ProbeMetrics(Unreachable(target, route.unreachable), settings);
    auto reading =
        std::make_shared<DeviceReading>(probes.Poll(target, route.connect_uri, request.deadline));
    return ProbeMetrics(reading, settings);
}

// Shows the readings the poller already has and starts no poll, so it belongs to the quick routes.
HttpAnswer Page(const SiteSettings& settings, const DevicePoller& poller) {
    PageContext context{settings.version, settings.warn, WallClock::now()};
    // Printer texts end up in the page: no script may run and nothing may be fetched.
    return {200,
            "text/html; charset=utf-8",
            RenderStatusPage(poller.Readings(), context),
            {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}}};
}

}  // namespace

// The lambdas capture the arguments by reference and read the current settings on every call, so a
// reload needs no new routes.
Routes MakeSiteRoutes(const Live<SiteSettings>& live, const DevicePoller& poller,
                      ProbeCache& probes, NameLookup& names) {
    Routes routes;
    routes.push_back(
        {"GET", "/", RouteKind::kQuick,
         [&live, &poller](const HttpRequest&) { return Page(*live.Current(), poller); }, "/"});
    // Shared by pointer because std::function copies its lambda: every copy of the route then uses
    // the same cache, which the const lambda may still change.
    auto cache = std::make_shared<ExpositionCache>();
    routes.push_back({"GET", "/metrics", RouteKind::kQuick,
                      [&live, &poller, cache](const HttpRequest& request) {
                          // Refused rather than ignored, so a target sent to /metrics by mistake
                          // does not bring back the whole fleet as if it were that device.
                          if (!request.params.empty())
                              return Refused(400,
                                             "/metrics takes no parameters; use /probe?target=URI");
                          return FleetMetrics(poller.Readings(), *live.Current(), *cache);
                      },
                      "/metrics"});
    // The only route here of the probe kind, as it alone may wait for a name lookup and a device.
    routes.push_back({"GET", "/probe", RouteKind::kProbe,
                      [&live, &poller, &probes, &names](const HttpRequest& request) {
                          return Probe(request, *live.Current(), poller, probes, names);
                      },
                      "/probe?target=URI"});
    return routes;
}

}  // namespace prninfo::cli
