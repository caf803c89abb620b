// SPDX-License-Identifier: Apache-2.0
/* A C99 host of the host library: ports opened from URIs, driven through the real library against
 * the in-process simulator, and the refusals of bad URIs. Each failed check prints its line; the
 * exit status tells whether any failed. */
#include <stdio.h>
#include <string.h>

#include "prninfo_host.h"

// Opens printers by URI through the host library and checks what it reports for working ports, for
// waits given up, for malformed URIs and for too many named ports. A test opens a port, makes a
// handle from it with Initialize, queries through the handle, then finalizes the handle before
// destroying the port. The tests share the g_failures count, which becomes the exit status, and
// g_callbackNames, which records calls to the name callback. Most checks compare with the fixed
// names and counters of the simulator profiles.
static int g_failures = 0;

static void Expect(int condition, const char* what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

// Prints the reason for a refusal but does not count it as a failure; the caller gets NULL and has
// to check.
static CDevicePort* Open(const char* uri) {
    char error[300] = "";
    CDevicePort* port = PrnInfoOpenPort(uri, error, sizeof error);
    if (port == NULL) printf("PrnInfoOpenPort(%s): %s\n", uri, error);
    return port;
}

static void PRNINFO_CALL CountProgress(int32_t percent, void* value) {
    (void)percent;
    // The pointer is the one given to RegisterCallback, here the caller's int.
    ++*(int*)value;
}

/* Two simulated printers open at once, each giving its own name and counters. */
static void TestSimulatorsThroughUriPorts(void) {
    static const struct {
        const char* uri;
        const char* name;
        uint32_t lineFeeds;
    } kPrinters[] = {{"sim:", "SIM-R80 Receipt", 15320},
                     {"sim:receipt58", "SIM-R58 Receipt", 2048}};
    CDevicePort* ports[2];
    PrnInfoHandle handles[2];
    size_t i;
    for (i = 0; i < 2; ++i) {
        ports[i] = Open(kPrinters[i].uri);
        handles[i] = Initialize(ports[i]);
        Expect(ports[i] != NULL && handles[i] != NULL, kPrinters[i].uri);
    }
    // A second loop, so the first printer is queried while the other is already open; state shared
    // between ports would show as a wrong name or counter.
    for (i = 0; i < 2; ++i) {
        char name[64] = "";
        char firmware[64] = "";
        uint32_t lineFeeds = 0;
        int progress = 0;
        Expect(RegisterCallback(handles[i], CountProgress, &progress) == RC_SUCCESS,
               "RegisterCallback");
        Expect(GetPrinterName(handles[i], name, sizeof name) == RC_SUCCESS &&
                   strcmp(name, kPrinters[i].name) == 0,
               "each port gives its own printer's name");
        // GetPrinterName is the one query made since the callback was registered, so the count
        // comes from it.
        Expect(progress > 0, "progress is reported");
        Expect(GetLineFeedCounter(handles[i], &lineFeeds) == RC_SUCCESS &&
                   lineFeeds == kPrinters[i].lineFeeds,
               "each port reads its own printer's counter");
        Expect(GetFirmVer(handles[i], firmware, sizeof firmware) == RC_SUCCESS && firmware[0] != 0,
               "the firmware version is read");
    }
    for (i = 0; i < 2; ++i) {
        Finalize(&handles[i]);
        PrnInfoDestroyPort(ports[i]);
    }
}

/* Once the device has answered, a command it lacks is given up within the answer wait instead of
 * the library's 5 s; the outcome tells that from a failed link, once, and the next command forgets
 * it. With the wait off, the library waits the command out itself. */
static void TestAnswerWait(void) {
    CDevicePort* port = Open("sim:");
    PrnInfoHandle handle = Initialize(port);
    MaintenanceCounterRecord lacking;
    char firmware[64] = "";
    uint32_t lineFeeds = 0;
    int32_t code;

    // The short answer wait applies only once the device has answered, so this query has to come
    // before the lacking counter.
    Expect(GetFirmVer(handle, firmware, sizeof firmware) == RC_SUCCESS, "the device answers");
    memset(&lacking, 0, sizeof lacking);
    lacking.nRequestFlags = MCF_CHECK_SCAN;
    code = GetMaintenanceCounterValue(handle, &lacking);
    Expect(code == RC_ERR_PORT_IO, "a counter the device lacks is given up by the port");
    // The port remembers that it gave up: the first question turns RC_ERR_PORT_IO into
    // RC_ERR_NO_RESPONSE and uses the memory up, so the same question next returns the code as
    // given.
    Expect(PrnInfoPortOutcome(port, code) == RC_ERR_NO_RESPONSE, "a given-up wait is no response");
    Expect(PrnInfoPortOutcome(port, code) == RC_ERR_PORT_IO, "the outcome is told once");

    // This time the outcome is left unasked, so the memory is still pending when the next command
    // starts.
    code = GetMaintenanceCounterValue(handle, &lacking);
    Expect(code == RC_ERR_PORT_IO, "given up again");
    Expect(GetLineFeedCounter(handle, &lineFeeds) == RC_SUCCESS && lineFeeds == 15320,
           "the device answers after a given-up command");
    // The code is passed as a literal because the last command succeeded. A memory left over from
    // the command before it would turn this into RC_ERR_NO_RESPONSE.
    Expect(PrnInfoPortOutcome(port, RC_ERR_PORT_IO) == RC_ERR_PORT_IO,
           "a given-up wait not asked about is forgotten at the next command");

    Expect(PrnInfoSetAnswerWait(port, 0) == RC_SUCCESS, "the answer wait can be turned off");
    // With the wait at 0 the port does not give up first, so the library's own timeout supplies
    // the code and PrnInfoPortOutcome has nothing to translate.
    code = GetMaintenanceCounterValue(handle, &lacking);
    Expect(code == RC_ERR_NO_RESPONSE && PrnInfoPortOutcome(port, code) == RC_ERR_NO_RESPONSE,
           "without the answer wait the library waits the command out");
    Expect(PrnInfoSetAnswerWait(NULL, 0) == RC_ERR_PARAMETER, "no port, no answer wait");
    Expect(PrnInfoPortOutcome(NULL, RC_ERR_PORT_IO) == RC_ERR_PORT_IO, "no port, code unchanged");
    Finalize(&handle);
    PrnInfoDestroyPort(port);
}

/* Every bad URI is refused with a reason naming what is wrong, and nothing is left open. */
static void TestBadUris(void) {
    // Each reason is a fragment the message must contain, not the whole message; for the port
    // number out of range it is the quoted number itself.
    static const struct {
        const char* uri;
        const char* reason;
    } kCases[] = {
        {NULL, "no URI given"},
        {"", "empty URI"},
        {"printer", "no scheme"},
        {"bogus://x", "unknown scheme \"bogus\""},
        {"tcp://", "missing host"},
        {"tcp://127.0.0.1:99999", "\"99999\""},
        {"serial:", "missing device path"},
        {"serial:/dev/prninfo-no-such-device", "/dev/prninfo-no-such-device"},
        {"sim:no-such-profile", "no-such-profile"},
        {"sim:?nonsense=1", "nonsense"},
    };
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        char error[300] = "";
        CDevicePort* port = PrnInfoOpenPort(kCases[i].uri, error, sizeof error);
        Expect(port == NULL, kCases[i].reason);
        // An empty message fails here as well, since no reason in the table is empty.
        if (strstr(error, kCases[i].reason) == NULL) {
            // printf must not get a null pointer for %s, and the first case has no URI.
            printf("FAILED: %s: the reason \"%s\" does not name \"%s\"\n",
                   kCases[i].uri != NULL ? kCases[i].uri : "(null)", error, kCases[i].reason);
            ++g_failures;
        }
        // Gets NULL for each URI refused as expected; a port opened against expectation is
        // released here.
        PrnInfoDestroyPort(port);
    }
}

/* Simulated printers and callback ports take their name functions from one pool: past it a port is
 * refused with the reason, and every port that was made still gives its own name. */
static int g_callbackNames = 0;

// With NoWrite this makes a port that accepts every byte and never answers, enough for tests that
// ask only for the port's name.
static uint32_t PRNINFO_CALL NoRead(void* context, uint8_t* buffer, uint32_t capacity,
                                    uint32_t* count, uint32_t timeout) {
    (void)context, (void)buffer, (void)capacity, (void)timeout;
    *count = 0;
    return PORT_ERR_NO_DATA;
}

static uint32_t PRNINFO_CALL NoWrite(void* context, const uint8_t* bytes, uint32_t length,
                                     uint32_t* count, uint32_t timeout) {
    (void)context, (void)bytes, (void)timeout;
    *count = length;
    return PORT_OK;
}

// Leaves the buffer untouched and counts the call, so the test can tell that the function was
// reached without comparing a name.
static uint32_t PRNINFO_CALL CallbackName(void* context, uint16_t* buffer) {
    (void)context, (void)buffer;
    ++g_callbackNames;
    return PORT_OK;
}

static void TestNamedPortsPastThePool(void) {
    // Has to exceed the size of the pool: if all 2000 opens succeed, made equals kMost and the
    // limit check fails.
    enum { kMost = 2000 };
    static const PrnInfoPortCallbacks kNamed = {NoRead, NoWrite, NULL,        NULL,
                                                NULL,   NULL,    CallbackName};
    // Static, which keeps 2000 pointers off the stack.
    static CDevicePort* ports[kMost];
    static const char* const kUris[] = {"sim:", "sim:receipt58"};
    static const char* const kNames[] = {"SIM-R80 Receipt", "SIM-R58 Receipt"};
    char error[300] = "";
    char name[64] = "";
    int made = 0;
    int i;
    PrnInfoHandle first, last;

    for (i = 0; i < kMost; ++i) {
        // Even indexes open the first profile and odd ones the second, so neighbouring ports have
        // different names and a mix-up between them would show.
        ports[i] = PrnInfoOpenPort(kUris[i % 2], error, sizeof error);
        // The refused slot is not counted, so indexes 0 to made - 1 hold real ports, and error
        // keeps the reason for the check below.
        if (ports[i] == NULL) break;
        ++made;
    }
    Expect(made > 2 && made < kMost, "named simulator ports are limited");
    Expect(strstr(error, "alive at once") != NULL, "the simulator's refusal says why");
    // Cleared so that the simulator's message cannot satisfy the search meant for the callback
    // port's refusal.
    error[0] = 0;
    Expect(PrnInfoCreatePort(&kNamed, NULL, error, sizeof error) == NULL &&
               strstr(error, "alive at once") != NULL,
           "a callback port with a name is refused by the same pool");

    first = Initialize(ports[0]);
    last = Initialize(ports[made - 1]);
    Expect(GetPrinterName(first, name, sizeof name) == RC_SUCCESS && strcmp(name, kNames[0]) == 0,
           "the first port gives its own name");
    // The last port's profile follows from its index: with 501 made, the index is 500 and the name
    // kNames[0]; with 502 it is kNames[1].
    Expect(GetPrinterName(last, name, sizeof name) == RC_SUCCESS &&
               strcmp(name, kNames[(made - 1) % 2]) == 0,
           "the last port gives its own name");
    Finalize(&first);
    Finalize(&last);
    // Destroying the ports returns their name functions to the pool, which the next creation
    // depends on.
    for (i = 0; i < made; ++i) PrnInfoDestroyPort(ports[i]);

    ports[0] = PrnInfoCreatePort(&kNamed, NULL, error, sizeof error);
    first = Initialize(ports[0]);
    // The count was still 0, as the earlier callback port was refused before anything could ask
    // its name; 1 means the name was asked for exactly once.
    Expect(ports[0] != NULL && GetPrinterName(first, name, sizeof name) == RC_SUCCESS &&
               g_callbackNames == 1,
           "the functions given back serve a callback port");
    Finalize(&first);
    PrnInfoDestroyPort(ports[0]);
}

int main(void) {
    TestSimulatorsThroughUriPorts();
    TestNamedPortsPastThePool();
    // Opens a simulator after the pool was filled, so it too relies on the ports before it having
    // been destroyed.
    TestAnswerWait();
    TestBadUris();
    printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
