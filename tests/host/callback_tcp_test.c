// SPDX-License-Identifier: Apache-2.0
/* callback_tcp_test PORT: a C99 host whose callback port is a TCP link of its own to prninfo-sim
 * (profile receipt80) on 127.0.0.1:PORT, driven through the real library. */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "prninfo_host.h"

// Drives the library's printer queries over a loopback TCP socket to a simulator, with the host's
// own functions as the port. main connects, hands the callbacks and a Link to the library, and
// then each query goes out through LinkWrite and its answer comes back through LinkRead. The Link
// carries one flag between those two, so a read knows whether a reply is due. The counter reset
// comes after the check that expects 15320, since it changes what the simulator reports. Failed
// checks add to g_failures, which decides the exit status.
static int g_failures = 0;

static void Expect(int condition, const char* what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

/* Read the way the transports read: after a write, wait a bounded time for the first byte;
 * then gather until the line is quiet or the reply block has ended with 00. */
typedef struct Link {
    int socket;
    // Set by a successful LinkWrite and cleared by the next LinkRead, so one write earns one long
    // wait.
    int awaitingReply;
} Link;

enum { kFirstByteMs = 200, kQuietMs = 5 };

static uint32_t PRNINFO_CALL LinkRead(void* context, uint8_t* buffer, uint32_t capacity,
                                      uint32_t* count, uint32_t timeout) {
    Link* link = (Link*)context;
    struct pollfd ready;
    // With no write pending the first poll waits 0 ms: the read takes what has already arrived and
    // otherwise returns at once.
    int wait = link->awaitingReply ? kFirstByteMs : 0;
    (void)timeout;
    // Cleared before polling, so a reply that never comes costs 200 ms once and not again on the
    // next read.
    link->awaitingReply = 0;
    *count = 0;
    ready.fd = link->socket;
    ready.events = POLLIN;
    // Capacity is tested first: a recv of 0 bytes would return 0 and look like a closed link.
    while (*count < capacity && poll(&ready, 1, wait) == 1) {
        ssize_t got = recv(link->socket, buffer + *count, capacity - *count, 0);
        // 0 means the peer closed the connection and a negative value an error; both end the read
        // as offline, even when an earlier round gathered bytes.
        if (got <= 0) return PORT_ERR_OFFLINE;
        *count += (uint32_t)got;
        // Only the last byte of what has arrived is tested, so a 00 followed by more bytes in the
        // same chunk does not end the read.
        if (buffer[*count - 1] == 0x00) break;
        wait = kQuietMs;
    }
    return *count > 0 ? PORT_OK : PORT_ERR_NO_DATA;
}

static uint32_t PRNINFO_CALL LinkWrite(void* context, const uint8_t* bytes, uint32_t length,
                                       uint32_t* count, uint32_t timeout) {
    Link* link = (Link*)context;
    ssize_t sent = send(link->socket, bytes, length, 0);
    (void)timeout;
    if (sent < 0) return PORT_ERR_OFFLINE;
    *count = (uint32_t)sent;
    link->awaitingReply = 1;
    // A short send is still PORT_OK; count tells how many bytes were taken.
    return PORT_OK;
}

static uint32_t PRNINFO_CALL LinkPurgeInput(void* context) {
    Link* link = (Link*)context;
    uint8_t scrap[256];
    struct pollfd ready;
    int rounds;
    ready.fd = link->socket;
    ready.events = POLLIN;
    // The bound of 64 rounds of 256 bytes, 16384 in all, keeps a peer that never stops sending
    // from holding the purge forever.
    for (rounds = 0; rounds < 64 && poll(&ready, 1, 0) == 1; ++rounds) {
        if (recv(link->socket, scrap, sizeof scrap, 0) <= 0) break;
    }
    return PORT_OK;
}

static uint32_t PRNINFO_CALL LinkName(void* context, uint16_t* buffer) {
    static const char kName[] = "C Link";
    size_t i;
    (void)context;
    for (i = 0; kName[i] != '\0'; ++i) buffer[i] = (uint8_t)kName[i];
    return PORT_OK;
}

static int Connect(int port) {
    struct sockaddr_in address;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        // Reported before close, which could change errno.
        perror("connect");
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int main(int argc, char** argv) {
    static const PrnInfoPortCallbacks kCallbacks = {LinkRead, LinkWrite,      NULL,    NULL,
                                                    NULL,     LinkPurgeInput, LinkName};
    Link link = {-1, 0};
    char error[200] = "";
    char text[64] = "";
    uint32_t value = 0;
    CDevicePort* port;
    PrnInfoHandle handle;
    PrinterInformationRecord info;

    // The argument count is tested first, so atoi never gets a missing argument. A failed
    // connection ends here too, with status 2 to tell it from the 1 of failed checks.
    if (argc != 2 || (link.socket = Connect(atoi(argv[1]))) < 0) {
        printf("usage: callback_tcp_test PORT (of a prninfo-sim on 127.0.0.1)\n");
        return 2;
    }
    port = PrnInfoCreatePort(&kCallbacks, &link, error, sizeof error);
    // The buffer that receives the refusal's reason doubles as the label of the check.
    Expect(port != NULL, error);
    handle = Initialize(port);

    Expect(GetFirmVer(handle, text, sizeof text) == RC_SUCCESS && strcmp(text, "R80 Ver 2.04") == 0,
           "the firmware version over the link");
    Expect(GetLineFeedCounter(handle, &value) == RC_SUCCESS && value == 15320,
           "the line-feed counter over the link");
    Expect(GetMaintenanceCounter(handle, 20, 1, &value) == RC_SUCCESS && value == 982311,
           "the cumulative line feeds by number, bracketed by the exchange callbacks");
    memset(&info, 0, sizeof info);
    info.nRequestFlags = PIF_PRINTER_NAME | PIF_SERIAL_NUMBER | PIF_PAPER_INFO;
    Expect(GetPrinterInformation(handle, &info, 0) == RC_SUCCESS &&
               strcmp(info.pszPrinterName, "C Link") == 0 &&
               strcmp(info.pszSerialNumber, "R80A0012345") == 0 && info.nPaperWidth == 80,
           "the information record: the port's name and the printer's serial number and paper");
    Expect(ResetLineFeedCounter(handle) == RC_SUCCESS &&
               GetLineFeedCounter(handle, &value) == RC_SUCCESS && value == 0,
           "a reset the printer keeps");

    // Taken down in reverse order of creation; the callbacks use the socket, so it closes last.
    Finalize(&handle);
    PrnInfoDestroyPort(port);
    close(link.socket);
    printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
