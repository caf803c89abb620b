// SPDX-License-Identifier: Apache-2.0
#include "port_registry.h"

#include <mutex>
#include <unordered_map>

namespace prninfo::host {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<CDevicePort*, PortDeleter> ports;
};

// Built on first use; the language guarantees that threads racing to the first call build it once.
Registry& Ports() {
    static Registry registry;
    return registry;
}

}  // namespace

CDevicePort* Register(CDevicePort* port, PortDeleter deleter) {
    try {
        Registry& registry = Ports();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.ports.emplace(port, deleter);
        return port;
    } catch (...) {
        // The caller has already given up ownership, so the port must be freed here before the
        // exception goes on.
        deleter(port);
        throw;
    }
}

bool Destroy(CDevicePort* port) {
    PortDeleter deleter = nullptr;
    {
        Registry& registry = Ports();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.ports.find(port);
        if (found == registry.ports.end()) return false;
        deleter = found->second;
        // Erased before deletion, so only one of two competing calls gets the deleter, and a new
        // port allocated at the freed address meets no stale entry.
        registry.ports.erase(found);
    }
    // Outside the lock: closing a link may take a while.
    deleter(port);
    return true;
}

// The deleter doubles as a type tag: a match is what lets FindAs cast down to Port. The lock ends
// on return, so the port must not be destroyed while the result is in use.
CDevicePort* Find(CDevicePort* port, PortDeleter deleter) {
    Registry& registry = Ports();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.ports.find(port);
    return found != registry.ports.end() && found->second == deleter ? port : nullptr;
}

}  // namespace prninfo::host
