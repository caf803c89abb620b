// SPDX-License-Identifier: Apache-2.0
// The two records of the library, laid out as the C header lays them out; their sizes are
// checked against the C compiler's before the first call (Layout.Check).
using System;
using System.Runtime.InteropServices;

namespace Prninfo
{
    [StructLayout(LayoutKind.Sequential)]
    public struct PrinterInformationRecord
    {
        public IntPtr pszSerialNumber;
        public IntPtr pszPrinterName;
        public IntPtr pszMakerName;
        public IntPtr pszFirmwareVersion;
        public IntPtr pszAdditionalFonts;
        public ushort nDipSwitch1;
        public ushort nDipSwitch2;
        public uint nRequestFlags;
        public uint nStatusFlag1;
        public uint nStatusFlag2;
        public uint nStatusFlag3;
        public int nNumericInfo;
        public uint nPairFlag1;
        public uint nSingleFlag;
        public uint nSingleFlagCopy;
        public uint nStatusFlag4;
        public int nPaperWidth;
        public int nResolution;
        public uint nPairFlag2;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MaintenanceCounterRecord
    {
        public uint nMachineLineFeed;
        public uint nLineFeed;
        public uint nAutoCut;
        public uint nHeadEnergization;
        public uint nProductActiveTime;
        public uint nFrontSlipChar;
        public uint nBackSlipChar;
        public uint nReadMicr;
        public uint nASF;
        public uint nCheckScan;
        public uint nCardScan;
        public uint nMachineLineFeedCumulative;
        public uint nLineFeedCumulative;
        public uint nAutoCutCumulative;
        public uint nHeadEnergizationCumulative;
        public uint nProductActiveTimeCumulative;
        public uint nRequestFlags;
        public uint nFrontSlipCharCumulative;
        public uint nBackSlipCharCumulative;
        public uint nReadMicrCumulative;
        public uint nASFCumulative;
        public uint nCheckScanCumulative;
        public uint nCardScanCumulative;
    }

    // Request bits of PrinterInformationRecord.nRequestFlags.
    public static class InformationFlags
    {
        public const uint SerialNumber = 0x00000001;
        public const uint PrinterName = 0x00000002;
        public const uint MakerName = 0x00000004;
        public const uint FirmwareVersion = 0x00000008;
        public const uint AdditionalFonts = 0x00000010;
        public const uint StatusFlags8 = 0x00000100;
        public const uint StatusFlags9 = 0x00000200;
        public const uint StatusFlags12 = 0x00001000;
        public const uint DipSwitch = 0x00010000;
        public const uint NumericInfo = 0x00020000;
        public const uint FlagPair = 0x00100000;
        public const uint SingleFlag = 0x00200000;
        public const uint StatusFlag4 = 0x00400000;
        public const uint PaperInfo = 0x00800000;
    }

    public static class Layout
    {
        // Five pointers, two half-words and twelve words, padded to a pointer's alignment: 72
        // bytes in a 32-bit process (the DLL's), 96 in a 64-bit one; 23 words.
        public static int ExpectedInformationRecordSize
        {
            get { return (5 * IntPtr.Size + 4 + 12 * 4 + IntPtr.Size - 1) / IntPtr.Size * IntPtr.Size; }
        }

        public const int ExpectedCounterRecordSize = 92;

        static bool s_checked;

        // Throws when the marshalled layout is not the library's: a call would corrupt memory.
        public static void Check()
        {
            if (s_checked) return;
            int information = Marshal.SizeOf(typeof(PrinterInformationRecord));
            int counters = Marshal.SizeOf(typeof(MaintenanceCounterRecord));
            int dip = (int)Marshal.OffsetOf(typeof(PrinterInformationRecord), "nDipSwitch1");
            if (information != ExpectedInformationRecordSize || dip != 5 * IntPtr.Size)
                throw new InvalidOperationException(string.Format(
                    "PrinterInformationRecord is {0} bytes (DIP words at {1}), the library's is {2}",
                    information, dip, ExpectedInformationRecordSize));
            if (counters != ExpectedCounterRecordSize)
                throw new InvalidOperationException(string.Format(
                    "MaintenanceCounterRecord is {0} bytes, the library's is {1}", counters,
                    ExpectedCounterRecordSize));
            s_checked = true;
        }
    }
}
