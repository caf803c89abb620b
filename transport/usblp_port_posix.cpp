// SPDX-License-Identifier: Apache-2.0
#include <sys/ioctl.h>

#include "device_file_posix.h"
#include "device_id.h"
#include "fd_link_posix.h"
#include "link_port.h"
#include "port_openers.h"

namespace prninfo::transport {
namespace {

// Sizes both the answer buffer and the request number, which must agree.
constexpr size_t kDeviceIdBytes = 1024;

// The model from the printer's 1284 ID, where the device answers the printer-class request.
std::optional<std::string> ModelOfDevice(int fd) {
    uint8_t answer[kDeviceIdBytes] = {};
    // The size encoded here tells the driver how much it may write, so it must not exceed the
    // buffer.
    unsigned long request = _IOC(_IOC_READ, 'P', 1, kDeviceIdBytes);
    if (::ioctl(fd, request, answer) < 0) return std::nullopt;
    return ModelOfDeviceId(DeviceIdText(answer, sizeof answer));
}

}  // namespace

std::unique_ptr<Port> OpenUsblpPort(const DeviceUri& uri) {
    OptionReader reader(uri);
    LinkOptions options = ReadLinkOptions(reader, kDefaultGap);
    reader.RefuseUnknown();
    FdGuard fd(OpenDeviceFile(uri.target));
    // A name given in the options wins, and the printer is then not asked; a failed request leaves
    // the name unset.
    std::optional<std::string> name = options.name ? options.name : ModelOfDevice(fd.Get());
    if (name && name->size() > kMaxPrinterNameBytes) name->resize(kMaxPrinterNameBytes);
    // The guard keeps the descriptor until the link exists, so a throw here still closes it.
    auto link = std::make_unique<FdLink>(fd.Get(), FdLink::Kind::kDevice);
    fd.Release();
    return std::make_unique<LinkPort>(uri.text, "usblp", std::move(link), options, name);
}

}  // namespace prninfo::transport
