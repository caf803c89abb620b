// SPDX-License-Identifier: Apache-2.0
// Reading the configuration again while serving (SIGHUP, POST /-/reload): devices, labels, warn
// limits and the web configuration are loaded whole and checked first; only a sound set replaces
// the one in force, so a bad file is refused, logged, and the exporter goes on as it was.
#ifndef PRNINFO_EXPORTER_RELOAD_H
#define PRNINFO_EXPORTER_RELOAD_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "exporter_log.h"
#include "transport/result.h"

namespace prninfo::cli {

// A value a reload replaces while requests read it: each request takes the one in force when it
// starts and keeps it to its end.
template <typename T>
class Live {
public:
    explicit Live(std::shared_ptr<const T> value) : value_(std::move(value)) {}
    std::shared_ptr<const T> Current() const { return std::atomic_load(&value_); }
    void Replace(std::shared_ptr<const T> value) { std::atomic_store(&value_, std::move(value)); }

private:
    std::shared_ptr<const T> value_;
};

template <typename Config>
class Reloader {
public:
    using Load = std::function<Result<Config>()>;
    using Apply = std::function<void(Config)>;

    // `log` gets one line for each reload, done or refused.
    Reloader(Load load, Apply apply, std::shared_ptr<ExporterLog> log)
        : load_(std::move(load)), apply_(std::move(apply)), log_(std::move(log)) {}

    // Loads and, when sound, applies; `cause` names what asked ("SIGHUP", "POST /-/reload").
    // One reload at a time.
    Result<void> Reload(const std::string& cause) {
        std::lock_guard<std::mutex> lock(mutex_);
        Result<Config> loaded = Failure{"internal error"};
        try {
            loaded = load_();
        } catch (const std::exception& e) {
            loaded = Failure{std::string("internal error: ") + e.what()};
        }
        if (!loaded) {
            log_->Write(LogLevel::kError, "reload refused, the configuration in force stays",
                        {{"cause", cause}, {"error", loaded.Error()}});
            return loaded.TakeFailure();
        }
        apply_(std::move(loaded).Value());
        log_->Write(LogLevel::kInfo, "configuration reloaded", {{"cause", cause}});
        return {};
    }

private:
    Load load_;
    Apply apply_;
    std::shared_ptr<ExporterLog> log_;
    std::mutex mutex_;
};

}  // namespace prninfo::cli

#endif
