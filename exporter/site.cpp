#include "site.h"

#include <memory>

#include "exposition.h"
#include "page.h"
#include "probe_policy.h"

namespace prninfo::cli {
namespace {

const char kExposition[] = "text/plain; version=0.0.4; charset=utf-8";

HttpAnswer Refused(int status, const std::string& reason) {
    return {status, "text/plain; charset=utf-8", reason + "\n", {}};
}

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

HttpAnswer Probe(const HttpRequest& request, const ProbePolicy& policy, const DevicePoller& poller,
                 ProbeCache& probes) {
    for (const auto& [name, value] : request.params)
        if (name != "target") return Refused(400, "unknown parameter; /probe takes only target");
    const size_t targets = request.params.count("target");
    const std::string target = request.Param("target");
    if (targets == 0 || target.empty())
        return Refused(400, "missing target: use /probe?target=URI");
    if (targets > 1) return Refused(400, "more than one target; /probe polls one");
    const ProbeVerdict verdict = JudgeProbeTarget(target, policy);
    if (verdict.status != 200) return Refused(verdict.status, verdict.reason);
    return Metrics({ProbeReading(target, poller, probes, request.deadline)}, false);
}

}  // namespace

Routes MakeSiteRoutes(const SiteSettings& settings, const DevicePoller& poller,
                      ProbeCache& probes) {
    auto policy = std::make_shared<ProbePolicy>();
    policy->allow_sim = settings.allow_sim;
    for (const auto& device : settings.devices) policy->configured.insert(device.uri);

    Routes routes;
    routes.push_back({"GET", "/", RouteKind::kQuick,
                      [&settings, &poller](const HttpRequest&) {
                          PageContext context{settings.version, settings.warn, WallClock::now()};
                          // Printer texts end up in the page: no script may run and nothing
                          // may be fetched.
                          return HttpAnswer{200,
                                            "text/html; charset=utf-8",
                                            RenderStatusPage(poller.Readings(), context),
                                            {{"Content-Security-Policy",
                                              "default-src 'none'; style-src 'unsafe-inline'"}}};
                      },
                      "/"});
    routes.push_back({"GET", "/metrics", RouteKind::kQuick,
                      [&poller](const HttpRequest& request) {
                          if (!request.params.empty())
                              return Refused(400,
                                             "/metrics takes no parameters; use /probe?target=URI");
                          return Metrics(poller.Readings(), true);
                      },
                      "/metrics"});
    routes.push_back({"GET", "/probe", RouteKind::kProbe,
                      [policy, &poller, &probes](const HttpRequest& request) {
                          return Probe(request, *policy, poller, probes);
                      },
                      "/probe?target=URI"});
    return routes;
}

}  // namespace prninfo::cli
