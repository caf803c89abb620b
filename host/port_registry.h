// SPDX-License-Identifier: Apache-2.0
// The ports this library made and the host has not destroyed yet, so that destroying one twice,
// or one made elsewhere, is refused rather than freeing what is not ours.
#ifndef PRNINFO_HOST_PORT_REGISTRY_H
#define PRNINFO_HOST_PORT_REGISTRY_H

#include <memory>

#include "prninfo_port.h"

namespace prninfo::host {

using PortDeleter = void (*)(CDevicePort*);

template <class Port>
void DeleteAs(CDevicePort* port) {
    delete static_cast<Port*>(port);
}

// Takes the port over; the port is deleted if it cannot be recorded (std::bad_alloc).
CDevicePort* Register(CDevicePort* port, PortDeleter deleter);

template <class Port>
CDevicePort* Register(std::unique_ptr<Port> port) {
    return Register(port.release(), &DeleteAs<Port>);
}

// False when the port is not one of ours (or no longer).
bool Destroy(CDevicePort* port);

// The port when it is one of ours registered as a Port, else null.
CDevicePort* Find(CDevicePort* port, PortDeleter deleter);

template <class Port>
Port* FindAs(CDevicePort* port) {
    return static_cast<Port*>(Find(port, &DeleteAs<Port>));
}

}  // namespace prninfo::host

#endif
