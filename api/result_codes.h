// SPDX-License-Identifier: Apache-2.0
/*
 * result_codes.h - the result codes every export except Initialize and Finalize returns.
 * 1 is success; every failure is negative. The code is the whole report: there is no error text,
 * no log and no "last error" call.
 */
#ifndef PRNINFO_RESULT_CODES_H
#define PRNINFO_RESULT_CODES_H

enum PrnInfoResult {
    /* The operation completed. */
    RC_SUCCESS = 1,
    /* A status neither translation knows; the port offers no printer name; any failed reception
     * of a flag step of GetPrinterInformation. */
    RC_ERR_UNKNOWN = -9999,
    /* A null handle or pointer, a size not above 0, a handle whose port is null, or a caller's
     * buffer too small for the printer name or firmware version with its terminator. */
    RC_ERR_PARAMETER = -9998,
    /* A command builder or reply parser was handed a null pointer; the DIP-switch command has no
     * length. */
    RC_ERR_COMMAND = -9997,
    /* The command is not in the library's tables. */
    RC_ERR_NOT_SUPPORTED = -9995,
    /* Only as the translation of internal status 8. */
    RC_ERR_INTERNAL_8 = -9992,
    /* The reply lacks the block its command expects, or the block is too short. */
    RC_ERR_RESPONSE = -9991,
    /* Port status 0x8000000C. */
    RC_ERR_PORT_DEVICE = -5000,
    /* Port status 0x8000000B: the port stayed busy through every write retry. */
    RC_ERR_PORT_BUSY = -71,
    /* Nothing at all arrived from the printer; port status 0x80000003. */
    RC_ERR_NO_RESPONSE = -64,
    /* Port status 0x80000001 or 0x80000002. */
    RC_ERR_PORT_OFFLINE = -60,
    /* Port statuses 0x80000005 to 0x8000000A (among them write retries running out); internal
     * status 9. */
    RC_ERR_PORT_IO = -50,
    /* A buffer could not be allocated; port status 0x80000004. */
    RC_ERR_MEMORY = -45,
    /* Only as the translation of internal status 7. */
    RC_ERR_INTERNAL_7 = -24,
    /* GetPrinterInfo: the caller's buffer is missing, empty or shorter than the reply's data. */
    RC_ERR_BUFFER_SIZE = -22,
    /* Only as the translation of internal status 5. */
    RC_ERR_INTERNAL_5 = -7
};

#endif /* PRNINFO_RESULT_CODES_H */
