// SPDX-License-Identifier: Apache-2.0
/* A C99 host of the host library: ports made from C callbacks, driven through the real library.
 * Each check prints its line; the exit status is the number of failures. */
#include <stdio.h>
#include <string.h>

#include "prninfo_host.h"
#include "prninfo_version.h"

// Shared by all tests and only ever raised, so main can judge the whole run at its end.
static int g_failures = 0;

// A failed check is printed and counted but does not end the test, so the lines after it still
// run. A check that holds prints nothing.
static void Expect(int condition, const char* what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

/* A printer of the test's own: it logs every call it gets, accepts every write, and answers
 * every read with the reply it was given (or fails it with readStatus). */
typedef struct Printer {
    const char* name;
    // Names of the calls in the order they came, parted by single spaces. Every test starts it
    // empty.
    char log[256];
    uint32_t writeStatus;
    uint32_t readStatus;
    // Borrowed, not owned. It may be NULL as long as readStatus makes each read fail, because the
    // failure returns before the copy.
    const uint8_t* reply;
    uint32_t replyLength;
    // Sum of the lengths of the accepted writes; a failed write adds nothing.
    uint32_t written;
} Printer;

static void Log(Printer* printer, const char* call) {
    size_t used = strlen(printer->log);
    // The 2 leaves room for the space and the terminator. A name that does not fit is left out
    // whole: with 250 characters used, a name of 4 gives 256, which is not below the size of 256.
    // The log so keeps its earliest calls and stays terminated.
    if (used + strlen(call) + 2 < sizeof printer->log) {
        strcat(printer->log, printer->log[0] != '\0' ? " " : "");
        strcat(printer->log, call);
    }
}

static uint32_t PRNINFO_CALL PrinterRead(void* context, uint8_t* buffer, uint32_t capacity,
                                         uint32_t* count, uint32_t timeout) {
    Printer* printer = (Printer*)context;
    (void)timeout;
    // Logged before the status is looked at, so a read that fails still shows in the log.
    Log(printer, "Read");
    if (printer->readStatus != PORT_OK) return printer->readStatus;
    *count = printer->replyLength < capacity ? printer->replyLength : capacity;
    // There is no read position: each successful read hands out the reply from its start, cut to
    // the capacity.
    memcpy(buffer, printer->reply, *count);
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterWrite(void* context, const uint8_t* bytes, uint32_t length,
                                          uint32_t* count, uint32_t timeout) {
    Printer* printer = (Printer*)context;
    (void)bytes;
    (void)timeout;
    // Logged even when the write then fails; the order check in TestTrafficThroughCallbacks needs
    // this for its failed write.
    Log(printer, "Write");
    if (printer->writeStatus != PORT_OK) return printer->writeStatus;
    *count = length;
    printer->written += length;
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterCheckStatus(void* context) {
    Log((Printer*)context, "CheckStatus");
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterBeginExchange(void* context) {
    Log((Printer*)context, "BeginExchange");
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterEndExchange(void* context) {
    Log((Printer*)context, "EndExchange");
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterPurgeInput(void* context) {
    Log((Printer*)context, "PurgeInput");
    return PORT_OK;
}

static uint32_t PRNINFO_CALL PrinterName(void* context, uint16_t* buffer) {
    const char* name = ((Printer*)context)->name;
    size_t i;
    // Stops one unit short of the buffer's size and writes no terminator itself. The cast to
    // uint8_t keeps a char above 127 from being sign-extended when it is widened to 16 bits.
    for (i = 0; name[i] != '\0' && i < PORT_PRINTER_NAME_CHARS - 1; ++i)
        buffer[i] = (uint8_t)name[i];
    return PORT_OK;
}

// The members are filled by position, so this order must follow the declaration of
// PrnInfoPortCallbacks.
static const PrnInfoPortCallbacks kAllCallbacks = {
    PrinterRead,        PrinterWrite,      PrinterCheckStatus, PrinterBeginExchange,
    PrinterEndExchange, PrinterPurgeInput, PrinterName};

// The printer becomes the context of every callback, so it must outlive the port. On a refusal the
// reason is printed and NULL returned, which the caller has to check.
static CDevicePort* MakePort(const PrnInfoPortCallbacks* callbacks, Printer* printer) {
    char error[200] = "";
    CDevicePort* port = PrnInfoCreatePort(callbacks, printer, error, sizeof error);
    if (port == NULL) printf("PrnInfoCreatePort: %s\n", error);
    return port;
}

/* The order of the calls a printer saw, as positions in its log (0 when missing). */
static size_t Position(const Printer* printer, const char* call) {
    // Finds the first call of that name, which works because no logged name is part of another. In
    // "PurgeInput CheckStatus Write" the positions are 1, 12 and 24; the added 1 keeps a call at
    // the very start apart from a missing one.
    const char* found = strstr(printer->log, call);
    return found != NULL ? (size_t)(found - printer->log) + 1 : 0;
}

/* The bytes, status and count each callback hands back reach the library, and every member
 * reaches its own callback with the port's context. */
static void TestTrafficThroughCallbacks(void) {
    // The digits between the first byte and the closing zero are the counter, here 1234.
    static const uint8_t kCounterReply[] = {0x5F, '1', '2', '3', '4', 0x00};
    static const struct {
        const char* what;
        uint32_t writeStatus;
        uint32_t readStatus;
        int32_t expected;
        uint32_t value;
    } kCases[] = {
        {"a counter reply is read and parsed", PORT_OK, PORT_OK, RC_SUCCESS, 1234},
        {"a failed read ends the query", PORT_OK, PORT_ERR_OFFLINE, RC_ERR_PORT_OFFLINE, 0},
        {"a failed write ends the query", PORT_ERR_DEVICE, PORT_OK, RC_ERR_PORT_DEVICE, 0},
    };
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        // A new printer for each case, so that the log holds the calls of this case alone.
        Printer printer = {"Traffic", "", 0, 0, kCounterReply, sizeof kCounterReply, 0};
        CDevicePort* port;
        PrnInfoHandle handle;
        uint32_t value = 0;
        printer.writeStatus = kCases[i].writeStatus;
        printer.readStatus = kCases[i].readStatus;
        port = MakePort(&kAllCallbacks, &printer);
        handle = Initialize(port);
        Expect(port != NULL && handle != NULL, kCases[i].what);
        Expect(GetLineFeedCounter(handle, &value) == kCases[i].expected, kCases[i].what);
        // A query that fails must leave the caller's value at the 0 it was set to.
        Expect(value == kCases[i].value, kCases[i].what);
        // A missing call has position 0 and would pass as the earliest, so PurgeInput is first
        // checked to be there. The other two need no such check: a 0 on the right of a comparison
        // fails it.
        Expect(Position(&printer, "PurgeInput") != 0 &&
                   Position(&printer, "PurgeInput") < Position(&printer, "CheckStatus") &&
                   Position(&printer, "CheckStatus") < Position(&printer, "Write"),
               "PurgeInput, CheckStatus and Write reach their callbacks in order");
        Expect((Position(&printer, "Read") != 0) == (kCases[i].writeStatus == PORT_OK),
               "Read is called after a write that went");
        // The handle was made on the port, so it is finalized before the port is destroyed.
        Finalize(&handle);
        PrnInfoDestroyPort(port);
    }
}

/* The direct counter read brackets its exchange; GetMaintenanceCounter is the one caller. */
static void TestExchangeBrackets(void) {
    // The read is made to fail, so no reply is needed. It also shows that the exchange is closed
    // on the failing path.
    Printer printer = {"Brackets", "", PORT_OK, PORT_ERR_OFFLINE, NULL, 0, 0};
    CDevicePort* port = MakePort(&kAllCallbacks, &printer);
    PrnInfoHandle handle = Initialize(port);
    uint32_t value = 0;
    Expect(GetMaintenanceCounter(handle, 20, 0, &value) == RC_ERR_PORT_OFFLINE,
           "GetMaintenanceCounter fails with the read's status");
    // Read has no presence check of its own: the offline status expected above comes from no other
    // callback.
    Expect(Position(&printer, "BeginExchange") != 0 &&
               Position(&printer, "BeginExchange") < Position(&printer, "Write") &&
               Position(&printer, "Read") < Position(&printer, "EndExchange"),
           "BeginExchange before the write, EndExchange after the read");
    Expect(printer.written > 0, "the command was written");
    Finalize(&handle);
    PrnInfoDestroyPort(port);
}

/* Only Read and Write given: the other members answer PORT_OK and no name is offered. */
static void TestOptionalCallbacks(void) {
    static const uint8_t kReply[] = {0x5F, '7', 0x00};
    static const PrnInfoPortCallbacks kReadWrite = {PrinterRead, PrinterWrite, NULL, NULL,
                                                    NULL,        NULL,         NULL};
    Printer printer = {"Unnamed", "", PORT_OK, PORT_OK, kReply, sizeof kReply, 0};
    CDevicePort* port = MakePort(&kReadWrite, &printer);
    PrnInfoHandle handle = Initialize(port);
    uint32_t value = 0;
    char name[32] = "";
    Expect(GetLineFeedCounter(handle, &value) == RC_SUCCESS && value == 7,
           "a port of Read and Write alone answers a counter query");
    // The whole log is compared, so a second write or read would fail here too.
    Expect(strcmp(printer.log, "Write Read") == 0, "only Read and Write were called back");
    // The printer does have a name, but without the callback the library has no way to ask for it.
    Expect(GetPrinterName(handle, name, sizeof name) == RC_ERR_UNKNOWN,
           "a port without a name callback offers no name");
    Expect(PrnInfoSetAnswerWait(port, 100) == RC_ERR_PARAMETER,
           "a callback port waits as its callbacks do");
    Expect(PrnInfoPortOutcome(port, RC_ERR_PORT_IO) == RC_ERR_PORT_IO,
           "a callback port's outcome is the library's code");
    Finalize(&handle);
    PrnInfoDestroyPort(port);
}

/* The name function takes no context: each port must still give its own name, also while many
 * are alive, and a port made when every name function is taken is refused, not misnamed. */
static void TestEachPortItsOwnName(void) {
    // Only a ceiling for the loop. The test does not know the library's limit, just that it must
    // lie above 2 and below 2000.
    enum { kMost = 2000 };
    // Static because thousands of printers, each with its own log, are a lot for the stack, and
    // because static storage starts zeroed, with every log empty.
    static Printer printers[kMost];
    static CDevicePort* ports[kMost];
    char error[200] = "";
    char name[32] = "";
    int made = 0;
    int i;
    PrnInfoHandle left, right;

    for (i = 0; i < kMost; ++i) {
        // Neighbours get different names, so a port that answers with the name of the one beside
        // it is noticed.
        printers[i].name = i % 2 == 0 ? "Left" : "Right";
        ports[i] = PrnInfoCreatePort(&kAllCallbacks, &printers[i], error, sizeof error);
        // Leaves the loop with the reason for the refusal still in error, and with made counting
        // the live ports only.
        if (ports[i] == NULL) break;
        ++made;
    }
    Expect(made > 2 && made < kMost, "named ports are limited");
    Expect(strstr(error, "alive at once") != NULL, "the refusal says why");

    left = Initialize(ports[0]);
    right = Initialize(ports[made - 1]);
    Expect(GetPrinterName(left, name, sizeof name) == RC_SUCCESS && strcmp(name, "Left") == 0,
           "the first port gives its own name");
    // Compared with the printer's own entry, because whether the last port is Left or Right
    // depends on the limit reached.
    Expect(GetPrinterName(right, name, sizeof name) == RC_SUCCESS &&
               strcmp(name, printers[made - 1].name) == 0,
           "the last port gives its own name");

    /* A function given back is taken by the next port, which then answers with its name. */
    Finalize(&left);
    // All other ports stay alive, so the function given back here is the only free one and the
    // next port must take it.
    PrnInfoDestroyPort(ports[0]);
    // A name not used before shows that the answer comes from the new port and is not left over
    // from the old one.
    printers[0].name = "Again";
    ports[0] = MakePort(&kAllCallbacks, &printers[0]);
    left = Initialize(ports[0]);
    Expect(ports[0] != NULL && GetPrinterName(left, name, sizeof name) == RC_SUCCESS &&
               strcmp(name, "Again") == 0,
           "a name function given back serves the next port");

    Finalize(&left);
    Finalize(&right);
    // Slot 0 now holds the port made last, so each live port is destroyed once.
    for (i = 0; i < made; ++i) PrnInfoDestroyPort(ports[i]);
}

static void TestRefusals(void) {
    static const PrnInfoPortCallbacks kNoRead = {NULL, PrinterWrite, NULL, NULL, NULL, NULL, NULL};
    static const PrnInfoPortCallbacks kNoWrite = {PrinterRead, NULL, NULL, NULL, NULL, NULL, NULL};
    static const struct {
        const PrnInfoPortCallbacks* callbacks;
        const char* reason;
    } kCases[] = {
        {NULL, "no callbacks"}, {&kNoRead, "Read and Write"}, {&kNoWrite, "Read and Write"}};
    Printer printer = {"Refused", "", 0, 0, NULL, 0, 0};
    char error[200];
    char shortError[8];
    size_t i;
    int foreign = 0;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        // Overwrites the reason of the case before, which would otherwise satisfy the check if
        // nothing new were written.
        strcpy(error, "unchanged");
        Expect(PrnInfoCreatePort(kCases[i].callbacks, &printer, error, sizeof error) == NULL,
               "a port without its required callbacks is refused");
        Expect(strstr(error, kCases[i].reason) != NULL, kCases[i].reason);
    }
    // Filled without any zero byte, so the terminator found has to come from the library. The
    // reason is longer than the 8 bytes, which leaves 7 characters and the terminator.
    memset(shortError, 'x', sizeof shortError);
    Expect(PrnInfoCreatePort(NULL, NULL, shortError, sizeof shortError) == NULL &&
               strlen(shortError) == sizeof shortError - 1,
           "the reason is cut to the buffer, with its terminator");
    Expect(PrnInfoCreatePort(NULL, NULL, NULL, 0) == NULL, "no buffer for the reason");

    /* Destroying what is not a live port of ours is ignored. */
    PrnInfoDestroyPort(NULL);
    // The address of a plain int, which was never a port. This call and the second destroy below
    // have no check of their own: they pass by coming back.
    PrnInfoDestroyPort((CDevicePort*)&foreign);
    {
        CDevicePort* port = MakePort(&kAllCallbacks, &printer);
        PrnInfoDestroyPort(port);
        // The pointer is stale by now, so the library has to know it as no longer live without
        // reading what it points to.
        PrnInfoDestroyPort(port);
    }
}

static void TestNamesAndVersion(void) {
    static const struct {
        int32_t code;
        const char* name;
    } kCases[] = {{1, "RC_SUCCESS"},
                  {-9998, "RC_ERR_PARAMETER"},
                  {-64, "RC_ERR_NO_RESPONSE"},
                  {-7, "RC_ERR_INTERNAL_5"}};
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const char* name = PrnInfoResultName(kCases[i].code);
        Expect(name != NULL && strcmp(name, kCases[i].name) == 0, kCases[i].name);
    }
    // An unknown value gives NULL and no placeholder text, so callers must check before they
    // print.
    Expect(PrnInfoResultName(0) == NULL && PrnInfoResultName(-1) == NULL,
           "a value that is no result code has no name");
    Expect(strcmp(PrnInfoResultMeaning(-64), "the device did not answer") == 0,
           "a code's meaning comes with it");
    Expect(PrnInfoResultMeaning(0) == NULL, "a value that is no result code has no meaning");
    // The macro is fixed when this test is compiled, while the function answers for the library in
    // use, so headers and library that do not match show up here.
    Expect(strcmp(PrnInfoHostVersion(), PRNINFO_VERSION_STRING) == 0,
           "the library's version is the headers' version");
}

int main(void) {
    TestTrafficThroughCallbacks();
    TestExchangeBrackets();
    TestOptionalCallbacks();
    // Takes every name function there is and must give them all back, since TestRefusals makes a
    // named port afterwards.
    TestEachPortItsOwnName();
    TestRefusals();
    TestNamesAndVersion();
    printf("%d failed\n", g_failures);
    // The exit status is 1 however many checks failed; the count is in the line printed above.
    return g_failures == 0 ? 0 : 1;
}
