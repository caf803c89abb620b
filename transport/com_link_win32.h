// SPDX-License-Identifier: Apache-2.0
// A Link over a Win32 COM port handle; each wait is the port's own read or write timeout.
#ifndef PRNINFO_TRANSPORT_COM_LINK_WIN32_H
#define PRNINFO_TRANSPORT_COM_LINK_WIN32_H

#include <windows.h>

#include "link.h"

namespace prninfo::transport {

class ComLink final : public Link {
public:
    explicit ComLink(HANDLE handle);  // takes it, closes it when destroyed
    ~ComLink() override;
    ComLink(const ComLink&) = delete;
    ComLink& operator=(const ComLink&) = delete;

    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point until) override;
    LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                   Clock::time_point until) override;
    LinkEvent Discard() override;
    LinkEvent State() override;

private:
    bool SetTimeouts(const COMMTIMEOUTS& timeouts);

    HANDLE m_handle;
    COMMTIMEOUTS m_timeouts{};
    bool m_timeoutsSet = false;
};

}  // namespace prninfo::transport

#endif
