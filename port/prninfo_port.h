// SPDX-License-Identifier: Apache-2.0
/*
 * prninfo_port.h - the port object a host hands to the library.
 *
 * The library performs no I/O of its own. Every byte it sends to the printer and every byte it
 * reads back goes through a CDevicePort that the host implements, creates, owns and destroys.
 * The library only keeps the pointer given to Initialize() and calls the members below from the
 * thread that called the export, one call at a time per handle.
 */
#ifndef PRNINFO_PORT_H
#define PRNINFO_PORT_H

#include <stdint.h>

/* 64-bit Windows has one calling convention, which every compiler uses without being told. */
#if defined(_WIN32) && !defined(_WIN64)
#define PRNINFO_CALL __stdcall
#else
#define PRNINFO_CALL
#endif

/*
 * Port statuses. 0 is success; every failure the library tells apart has the top bit set.
 * What each status makes the library do is given with the member that returns it.
 */
#define PORT_OK 0x00000000u
#define PORT_ERR_NO_NAME 0x80000000u      /* taken by the library when the port offers no name */
#define PORT_ERR_OFFLINE 0x80000001u      /* -60 */
#define PORT_ERR_NOT_READY 0x80000002u    /* -60 */
#define PORT_ERR_NO_DATA 0x80000003u      /* read: waited out until the first byte; -64 */
#define PORT_ERR_MEMORY 0x80000004u       /* -45 */
#define PORT_ERR_IO_5 0x80000005u         /* -50 */
#define PORT_ERR_IO_6 0x80000006u         /* -50 */
#define PORT_ERR_WRITE_RETRY 0x80000007u  /* write: retried; -50 when retries run out */
#define PORT_ERR_IO_8 0x80000008u         /* -50 */
#define PORT_ERR_IO_9 0x80000009u         /* -50 */
#define PORT_ERR_IO_A 0x8000000Au         /* -50 */
#define PORT_ERR_WRITE_BUSY 0x8000000Bu   /* write: retried; -71, even when every byte went */
#define PORT_ERR_DEVICE 0x8000000Cu       /* -5000 */
#define PORT_ERR_READ_PENDING 0x8000000Du /* read: waited out until the attempt limit */

/* Capacity of every Read and the timeout argument of every Read and Write. */
#define PORT_READ_CHUNK 128u
#define PORT_TIMEOUT_INFINITE 0xFFFFFFFFu

/* Characters in the buffer handed to m_pfnGetPrinterName, terminator included. */
#define PORT_PRINTER_NAME_CHARS 260

/*
 * The port's printer-name function: a plain function, not a member. It receives a zeroed buffer
 * of PORT_PRINTER_NAME_CHARS 16-bit characters and returns PORT_OK after leaving a 0-terminated
 * name in it. Any other status fails the name request with that status translated.
 */
typedef uint32_t(PRNINFO_CALL* PrinterNameFunction)(uint16_t* buffer);

#ifdef __cplusplus

/*
 * The vtable holds exactly these eight slots, in this order, and no destructor slot, so that a
 * host built with MSVC and one built with GCC, Clang or MinGW lay it out alike. Members use the
 * compiler's default member convention (thiscall on 32-bit Windows). The destructor is protected
 * and not virtual: the library never destroys a port.
 */
class CDevicePort {
public:
    /* Slot 0: never called by the library. */
    virtual uint32_t ReservedSlot0() { return PORT_OK; }

    /*
     * Slot 1. Called only while gathering a reply: repeatedly, with capacity PORT_READ_CHUNK,
     * *count preset to 0 and timeout PORT_TIMEOUT_INFINITE. Put the bytes received (at most
     * capacity) at the start of buffer and their number in *count; the count is used with
     * statuses 0, PORT_ERR_NO_DATA and PORT_ERR_READ_PENDING alike.
     *   0                     bytes ended the reply when no length is expected; 0 with no bytes
     *                         ends the reply at once
     *   PORT_ERR_NO_DATA      polled again (100 ms apart) until the first byte; after that it ends
     *                         the reply
     *   PORT_ERR_READ_PENDING polled again until the call's attempt limit
     *   anything else         ends the request with the status translated; bytes already
     *                         gathered are kept until the next reply
     */
    virtual uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                          uint32_t timeout) = 0;

    /*
     * Slot 2. Called to send one command: length bytes, *count preset to 0, timeout
     * PORT_TIMEOUT_INFINITE. Report in *count how many leading bytes were accepted, also with
     * the two retry statuses. The rest is offered again at once after status 0 with at least one
     * byte accepted, and after a pause of 500 ms after PORT_ERR_WRITE_RETRY, PORT_ERR_WRITE_BUSY
     * or a status 0 that accepted nothing; six of those in a row fail the send. Any other status
     * fails it at once.
     */
    virtual uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                           uint32_t timeout) = 0;

    /* Slot 3. Called once before every command is written; non-zero fails the send unwritten. */
    virtual uint32_t CheckStatus() = 0;

    /*
     * Slots 4 and 5. Called only by the direct counter read: BeginExchange before its send,
     * EndExchange after a failed send or after the reception, before the reply is parsed.
     * Results are ignored.
     */
    virtual uint32_t BeginExchange() = 0;
    virtual uint32_t EndExchange() = 0;

    /* Slot 6: never called by the library. */
    virtual uint32_t ReservedSlot6() { return PORT_OK; }

    /* Slot 7. Called before an exchange to drop stale input; the result is ignored. */
    virtual uint32_t PurgeInput() = 0;

    /* Non-zero when m_pfnGetPrinterName may be called. */
    uintptr_t m_hNameProvider = 0;
    /* The host's own; the library never reads or writes them. */
    uint8_t m_abHostData[100] = {};
    /* Called only when m_hNameProvider is non-zero. */
    PrinterNameFunction m_pfnGetPrinterName = nullptr;

protected:
    CDevicePort() = default;
    CDevicePort(const CDevicePort&) = default;
    CDevicePort& operator=(const CDevicePort&) = default;
    ~CDevicePort() = default;
};

#else

/* A C host only passes the pointer along. */
typedef struct CDevicePort CDevicePort;

#endif

#endif /* PRNINFO_PORT_H */
