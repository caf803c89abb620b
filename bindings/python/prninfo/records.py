# SPDX-License-Identifier: Apache-2.0
"""The two records of the library, laid out exactly as the C header lays them out."""

import ctypes

u16 = ctypes.c_uint16
u32 = ctypes.c_uint32
i32 = ctypes.c_int32


class PrinterInformationRecord(ctypes.Structure):
    _fields_ = [
        ("pszSerialNumber", ctypes.c_char_p),
        ("pszPrinterName", ctypes.c_char_p),
        ("pszMakerName", ctypes.c_char_p),
        ("pszFirmwareVersion", ctypes.c_char_p),
        ("pszAdditionalFonts", ctypes.c_char_p),
        ("nDipSwitch1", u16),
        ("nDipSwitch2", u16),
        ("nRequestFlags", u32),
        ("nStatusFlag1", u32),
        ("nStatusFlag2", u32),
        ("nStatusFlag3", u32),
        ("nNumericInfo", i32),
        ("nPairFlag1", u32),
        ("nSingleFlag", u32),
        ("nSingleFlagCopy", u32),
        ("nStatusFlag4", u32),
        ("nPaperWidth", i32),
        ("nResolution", i32),
        ("nPairFlag2", u32),
    ]


class MaintenanceCounterRecord(ctypes.Structure):
    _fields_ = [(name, u32) for name in (
        "nMachineLineFeed", "nLineFeed", "nAutoCut", "nHeadEnergization", "nProductActiveTime",
        "nFrontSlipChar", "nBackSlipChar", "nReadMicr", "nASF", "nCheckScan", "nCardScan",
        "nMachineLineFeedCumulative", "nLineFeedCumulative", "nAutoCutCumulative",
        "nHeadEnergizationCumulative", "nProductActiveTimeCumulative", "nRequestFlags",
        "nFrontSlipCharCumulative", "nBackSlipCharCumulative", "nReadMicrCumulative",
        "nASFCumulative", "nCheckScanCumulative", "nCardScanCumulative")]


def _check_layout():
    """The sizes the C compiler gives: five pointers, two half-words and twelve words, padded to a
    pointer's alignment (72 bytes on 32-bit Windows, 96 on 64-bit systems); 23 words."""
    pointer = ctypes.sizeof(ctypes.c_void_p)
    information = -(-(5 * pointer + 4 + 12 * 4) // pointer) * pointer
    expected = {PrinterInformationRecord: information, MaintenanceCounterRecord: 92}
    for record, size in expected.items():
        if ctypes.sizeof(record) != size:
            raise ImportError("%s is %d bytes, the library's is %d"
                              % (record.__name__, ctypes.sizeof(record), size))
    if PrinterInformationRecord.nDipSwitch1.offset != 5 * pointer:
        raise ImportError("PrinterInformationRecord: the DIP words do not follow the pointers")


_check_layout()

# Request bits of PrinterInformationRecord.nRequestFlags.
PIF_SERIAL_NUMBER = 0x00000001
PIF_PRINTER_NAME = 0x00000002
PIF_MAKER_NAME = 0x00000004
PIF_FIRMWARE_VERSION = 0x00000008
PIF_ADDITIONAL_FONTS = 0x00000010
PIF_STATUS_FLAGS_8 = 0x00000100
PIF_STATUS_FLAGS_9 = 0x00000200
PIF_STATUS_FLAGS_12 = 0x00001000
PIF_DIP_SWITCH = 0x00010000
PIF_NUMERIC_INFO = 0x00020000
PIF_FLAG_PAIR = 0x00100000
PIF_SINGLE_FLAG = 0x00200000
PIF_STATUS_FLAG_4 = 0x00400000
PIF_PAPER_INFO = 0x00800000
