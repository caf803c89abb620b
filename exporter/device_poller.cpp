// SPDX-License-Identifier: Apache-2.0
#include "device_poller.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "device_state_log.h"
#include "reading_merge.h"

namespace prninfo::cli {
namespace {

// How long Stop() waits for the polls running before it leaves them to end alone.
constexpr std::chrono::seconds kStopWait{2};

// Gives a device a reading from the start, so readers never meet a null one. Its last_attempt
// stays unset, which is how WaitFirstRound tells it from a polled device.
std::shared_ptr<const DeviceReading> NotPolledYet(const ConfiguredDevice& config) {
    auto reading = std::make_shared<DeviceReading>();
    reading->report.uri = config.uri;
    reading->report.transport = UriScheme(config.uri);
    reading->report.open_error = "not polled yet";
    for (const auto& [name, value] : config.labels) reading->report.labels[name] = value;
    return reading;
}

std::map<std::string, std::string> LabelMap(const ConfiguredDevice& config) {
    std::map<std::string, std::string> labels;
    for (const auto& [name, value] : config.labels) labels[name] = value;
    return labels;
}

// Turns an exception from the collector into an ordinary report, so that it is merged, scheduled
// and logged like any other poll.
DeviceReport Failed(const std::string& uri, const std::string& why) {
    DeviceReport report;
    report.uri = uri;
    report.transport = UriScheme(uri);
    report.open_error = "internal error: " + why;
    return report;
}

}  // namespace

// Owned jointly by the poller and each worker thread. The workers are detached and may outlive the
// DevicePoller, and this keeps the mutex and queue alive for them. The const members are read
// without the lock; everything after the mutex needs it.
struct DevicePoller::Shared {
    struct Device {
        ConfiguredDevice config;
        PollSchedule schedule;
        bool removed = false;
        bool polling = false;
        DeviceState state = DeviceState::kUnknown;
        std::shared_ptr<const DeviceReading> reading;

        // `config` is declared before `reading` and so is initialised first; NotPolledYet must
        // read the member, because `c` has been moved from.
        Device(ConfiguredDevice c, const ScheduleSettings& s)
            : config(std::move(c)), schedule(s), reading(NotPolledYet(config)) {}
    };

    Shared(PollCollector c, PollerSettings s, std::shared_ptr<ExporterLog> l)
        : collector(std::move(c)), settings(s), log(std::move(l)) {}

    const PollCollector collector;
    const PollerSettings settings;
    const std::shared_ptr<ExporterLog> log;

    mutable std::mutex mutex;
    std::condition_variable wake;                  // a device fell due, or stop
    mutable std::condition_variable done;          // a poll ended, or a worker did
    std::vector<std::shared_ptr<Device>> devices;  // in the configured order
    // Ordered by time, so begin() is the next poll. A device is absent from it while being polled
    // and returns when the poll ends, so two workers never hold the same one.
    std::multimap<Clock::time_point, std::shared_ptr<Device>> due;
    // Devices no longer configured whose poll is still running: one configured again meanwhile
    // takes up its old place, so that two polls of one device never overlap.
    std::map<std::string, std::shared_ptr<Device>> leaving;
    bool started = false, stopping = false;
    size_t workers = 0;  // threads started and not yet ended
    uint64_t polls_done = 0;
};

DevicePoller::DevicePoller(PollCollector collector, PollerSettings settings,
                           std::shared_ptr<ExporterLog> log)
    : shared_(std::make_shared<Shared>(std::move(collector), settings, std::move(log))) {}

DevicePoller::~DevicePoller() {
    Stop();
}

// Matches the new list to the current devices by URI. Those found keep their reading, schedule and
// place in the queue, new ones are due at once, and what remains in `known` is removed. Before
// Start() this just fills the queue.
void DevicePoller::SetDevices(const std::vector<ConfiguredDevice>& devices) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        std::map<std::string, std::shared_ptr<Shared::Device>> known;
        for (auto& device : shared_->devices) known[device->config.uri] = device;
        std::vector<std::shared_ptr<Shared::Device>> now;
        for (const ConfiguredDevice& config : devices) {
            auto found = known.find(config.uri);
            if (found == known.end()) {
                auto back = shared_->leaving.find(config.uri);
                if (back != shared_->leaving.end()) {
                    // Its poll is still running and will queue it again when it ends, so it must
                    // not be added to `due` here.
                    found = known.emplace(config.uri, back->second).first;
                    back->second->removed = false;
                    shared_->leaving.erase(back);
                }
            }
            if (found == known.end()) {
                auto device = std::make_shared<Shared::Device>(config, shared_->settings.schedule);
                shared_->due.emplace(Clock::now(), device);
                now.push_back(device);
                continue;
            }
            auto device = found->second;
            known.erase(found);
            if (device->config.labels != config.labels) {
                // Readers may hold the old reading, so it is replaced by a changed copy and never
                // altered in place.
                auto relabelled = std::make_shared<DeviceReading>(*device->reading);
                relabelled->report.labels = LabelMap(config);
                device->reading = relabelled;
            }
            device->config = config;
            now.push_back(device);
        }
        for (auto& [uri, device] : known) {
            // A removed device that is waiting keeps its entry in `due`, and Work drops it when
            // its time comes. If its URI is configured again before that, a new Device is made,
            // and the flag keeps the old one from being polled beside it.
            device->removed = true;
            if (device->polling) shared_->leaving[uri] = device;
        }
        shared_->devices = std::move(now);
    }
    // A new device may be due earlier than the time the workers are sleeping towards, so they must
    // look at the queue again.
    shared_->wake.notify_all();
    StartWorkers();
}

// Without devices no thread is wanted and this succeeds; SetDevices starts the workers later.
// Fewer threads than wanted is no failure as long as one runs.
Result<void> DevicePoller::Start() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->started = true;
    }
    StartWorkers();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->workers == 0 && !shared_->devices.empty())
        return Failure{"no thread could be started to poll the devices"};
    return {};
}

void DevicePoller::StartWorkers() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->started || shared_->stopping) return;
    // At least one job and no more threads than devices: 8 jobs for 3 devices give 3 workers, 0
    // jobs give 1. Later calls add threads as the list grows, but none end when it shrinks.
    const size_t wanted =
        std::min(std::max<size_t>(shared_->settings.jobs, 1), shared_->devices.size());
    while (shared_->workers < wanted) {
        try {
            std::thread(Work, shared_).detach();
        } catch (const std::system_error&) {
            break;  // those running poll the rest
        }
        // The lock is still held, so the new thread waits at its first line and cannot count
        // itself out before it is counted in.
        ++shared_->workers;
    }
}

// Returns false if a worker is still inside the collector after kStopWait; that thread ends alone
// later. `stopping` is never reset, so a stopped poller does not start again.
bool DevicePoller::Stop() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
    return shared_->done.wait_for(lock, kStopWait, [&] { return shared_->workers == 0; });
}

void DevicePoller::Work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The lock is held at each turn of the loop, and after every wait the queue is read afresh,
    // since a wake may be spurious or another worker may have taken the entry.
    while (!shared->stopping) {
        if (shared->due.empty()) {
            shared->wake.wait(lock);
            continue;
        }
        const auto first = shared->due.begin();
        const Clock::time_point start = Clock::now();
        if (first->first > start) {
            // A copy: while this thread waits, another may erase the entry the key lives in.
            const Clock::time_point due = first->first;
            shared->wake.wait_until(lock, due);
            continue;
        }
        const std::shared_ptr<Shared::Device> device = first->second;
        // Taking the entry out claims the device for this worker. The shared pointer was copied
        // first, as the erase destroys the one in the queue.
        shared->due.erase(first);
        if (device->removed) continue;
        const bool identity = device->schedule.WantsIdentity(start);
        // A copy, because SetDevices may replace the config while the lock is released for the
        // poll.
        const std::string uri = device->config.uri;
        device->polling = true;
        lock.unlock();

        DeviceReport poll;
        // An exception leaving a detached thread would end the whole process, so everything the
        // collector throws becomes a failed report.
        try {
            poll = shared->collector(
                uri, PollRequest{start + shared->settings.device_timeout, identity});
        } catch (const std::exception& e) {
            poll = Failed(uri, e.what());
        } catch (...) {
            poll = Failed(uri, "unknown");
        }
        const WallClock::time_point ended = WallClock::now();

        lock.lock();
        device->polling = false;
        // The result of a poll that ends after Stop() is dropped; the break leaves with the lock
        // held, as the count below the loop needs.
        if (shared->stopping) break;
        if (device->removed) shared->leaving.erase(uri);
        // Copied only now, after locking again, so that labels SetDevices changed during the poll
        // are not undone. Published readings are const and stay as they are for whoever holds
        // them.
        auto reading = std::make_shared<DeviceReading>(*device->reading);
        MergePoll(reading->report, poll);
        reading->report.uri = uri;
        reading->report.labels = LabelMap(device->config);
        reading->times.last_attempt = ended;
        // A failed poll moves last_attempt alone, so last_success keeps the time of the last
        // answer.
        if (Answered(poll)) reading->times.last_success = ended;
        device->reading = reading;
        const DeviceState before = device->state;
        device->state = StateOf(poll);
        // The next time is reckoned from the start of this poll, not its end. A removed device is
        // not queued again and goes away with its last reference.
        if (!device->removed)
            shared->due.emplace(device->schedule.Next(start, Answered(poll), identity), device);
        ++shared->polls_done;
        shared->done.notify_all();
        if (shared->log) {
            // Logging is done without the lock, so a slow log does not hold up other workers or
            // readers. The lock is taken again because the loop condition reads shared state.
            lock.unlock();
            LogStateChange(*shared->log, uri, before, poll);
            lock.lock();
        }
    }
    --shared->workers;
    shared->done.notify_all();
}

// Copies pointers under the lock, not reports, so the caller can work through them at leisure
// while polls publish newer ones.
std::vector<std::shared_ptr<const DeviceReading>> DevicePoller::Readings() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    std::vector<std::shared_ptr<const DeviceReading>> readings;
    readings.reserve(shared_->devices.size());
    for (const auto& device : shared_->devices) readings.push_back(device->reading);
    return readings;
}

// Gives null for a URI that is not configured, including a removed device whose poll is still
// running.
std::shared_ptr<const DeviceReading> DevicePoller::Reading(const std::string& uri) const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (const auto& device : shared_->devices)
        if (device->config.uri == uri) return device->reading;
    return nullptr;
}

uint64_t DevicePoller::PollsDone() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->polls_done;
}

// An attempt counts even if the device did not answer, so one that is switched off does not block
// this for good. Without devices it is true at once; at the deadline it returns whether all have
// been tried by then.
bool DevicePoller::WaitFirstRound(Clock::time_point until) const {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->done.wait_until(lock, until, [&] {
        return std::all_of(
            shared_->devices.begin(), shared_->devices.end(),
            [](const auto& device) { return device->reading->times.last_attempt.has_value(); });
    });
}

}  // namespace prninfo::cli
