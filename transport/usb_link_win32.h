// SPDX-License-Identifier: Apache-2.0
// A Link over a handle of the USB printer class (or anything opened for overlapped I/O, such as
// a named pipe): each read, write and request is started, waited for until its time, and
// cancelled then, so no call waits past its bound whatever the driver does with a silent device.
#ifndef PRNINFO_TRANSPORT_USB_LINK_WIN32_H
#define PRNINFO_TRANSPORT_USB_LINK_WIN32_H

#include <windows.h>

#include <memory>

#include "link.h"

namespace prninfo::transport {

class UsbLink final : public Link {
public:
    // Takes the handle, opened with FILE_FLAG_OVERLAPPED, and closes it when destroyed.
    explicit UsbLink(HANDLE handle);
    ~UsbLink() override;
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // False when the system gave no event to wait on: the link cannot be used.
    bool Ready() const;

    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point until) override;
    LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                   Clock::time_point until) override;
    LinkEvent Discard() override;
    LinkEvent State() override;

    // A device request that answers with data (the printer class's ID or port status): 0 with
    // *got bytes in out, or the system's error code.
    DWORD Request(DWORD code, uint8_t* out, DWORD size, DWORD* got, Clock::time_point until);

    // Largest piece one operation moves.
    static constexpr DWORD kChunk = 4096;

private:
    enum class Kind { kRead, kWrite, kRequest };
    struct Operation;

    // Starts one operation on m_operation's buffer and waits for it until `until`, or cancels it
    // then; *done counts what it moved. 0 (also when cancelled) or the system's error code.
    DWORD Run(Kind kind, DWORD code, DWORD length, DWORD* done, Clock::time_point until);
    bool Stuck() const { return m_operation == nullptr; }

    HANDLE m_handle;
    HANDLE m_event;
    // Owned while no operation outlives its cancellation; a driver that keeps one keeps this.
    std::unique_ptr<Operation> m_operation;
};

}  // namespace prninfo::transport

#endif
