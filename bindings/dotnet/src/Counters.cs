// SPDX-License-Identifier: Apache-2.0
// The wear counters by the names the prninfo tool uses, with the request bit and fields of each.
using System;
using System.Collections.Generic;

namespace Prninfo
{
    public struct Counter
    {
        public Counter(uint current, uint cumulative) : this()
        {
            Current = current;
            Cumulative = cumulative;
        }

        public uint Current { get; private set; }
        public uint Cumulative { get; private set; }

        public override string ToString()
        {
            return string.Format("{0} (lifetime {1})", Current, Cumulative);
        }
    }

    public sealed class CounterName
    {
        internal delegate int Read(IntPtr handle, out uint value);
        internal delegate int Reset(IntPtr handle);
        internal delegate uint Field(ref MaintenanceCounterRecord record);

        internal CounterName(string name, uint requestBit, Field current, Field cumulative,
                             Read read, Reset reset)
        {
            Name = name;
            RequestBit = requestBit;
            CurrentField = current;
            CumulativeField = cumulative;
            ReadCurrent = read;
            ResetCounter = reset;
        }

        public string Name { get; private set; }
        public uint RequestBit { get; private set; }
        internal Field CurrentField { get; private set; }
        internal Field CumulativeField { get; private set; }
        internal Read ReadCurrent { get; private set; }  // null where the library has no read of its own
        internal Reset ResetCounter { get; private set; }
        // The exports behind them, for messages: "GetLineFeedCounter".
        internal string ReadExport { get { return ReadCurrent == null ? null : ReadCurrent.Method.Name; } }
        internal string ResetExport { get { return ResetCounter.Method.Name; } }
    }

    public static class Counters
    {
        // In the order the library reads them.
        public static readonly CounterName[] All = {
            new CounterName("machine-line-feeds", 0x00000001,
                (ref MaintenanceCounterRecord r) => r.nMachineLineFeed,
                (ref MaintenanceCounterRecord r) => r.nMachineLineFeedCumulative,
                NativeMethods.GetMachineLineFeedCounter, NativeMethods.ResetMachineLineFeedCounter),
            new CounterName("line-feeds", 0x00000002,
                (ref MaintenanceCounterRecord r) => r.nLineFeed,
                (ref MaintenanceCounterRecord r) => r.nLineFeedCumulative,
                NativeMethods.GetLineFeedCounter, NativeMethods.ResetLineFeedCounter),
            new CounterName("auto-cuts", 0x00000004,
                (ref MaintenanceCounterRecord r) => r.nAutoCut,
                (ref MaintenanceCounterRecord r) => r.nAutoCutCumulative,
                NativeMethods.GetAutoCutCounter, NativeMethods.ResetAutoCutCounter),
            new CounterName("head-energization", 0x00000008,
                (ref MaintenanceCounterRecord r) => r.nHeadEnergization,
                (ref MaintenanceCounterRecord r) => r.nHeadEnergizationCumulative,
                NativeMethods.GetHeadEnergizationCounter, NativeMethods.ResetHeadEnergizationCounter),
            new CounterName("active-time", 0x00000010,
                (ref MaintenanceCounterRecord r) => r.nProductActiveTime,
                (ref MaintenanceCounterRecord r) => r.nProductActiveTimeCumulative,
                NativeMethods.GetProductActiveTimeCounter,
                NativeMethods.ResetProductActiveTimeCounter),
            new CounterName("front-slip-chars", 0x00010000,
                (ref MaintenanceCounterRecord r) => r.nFrontSlipChar,
                (ref MaintenanceCounterRecord r) => r.nFrontSlipCharCumulative,
                null, NativeMethods.ResetFrontSlipCharCounter),
            new CounterName("back-slip-chars", 0x00020000,
                (ref MaintenanceCounterRecord r) => r.nBackSlipChar,
                (ref MaintenanceCounterRecord r) => r.nBackSlipCharCumulative,
                null, NativeMethods.ResetBackSlipCharCounter),
            new CounterName("micr-reads", 0x00100000,
                (ref MaintenanceCounterRecord r) => r.nReadMicr,
                (ref MaintenanceCounterRecord r) => r.nReadMicrCumulative,
                null, NativeMethods.ResetReadMicrCounter),
            new CounterName("asf", 0x01000000,
                (ref MaintenanceCounterRecord r) => r.nASF,
                (ref MaintenanceCounterRecord r) => r.nASFCumulative,
                null, NativeMethods.ResetASFCounter),
            new CounterName("check-scans", 0x02000000,
                (ref MaintenanceCounterRecord r) => r.nCheckScan,
                (ref MaintenanceCounterRecord r) => r.nCheckScanCumulative,
                null, NativeMethods.ResetCheckScanCounter),
            new CounterName("card-scans", 0x04000000,
                (ref MaintenanceCounterRecord r) => r.nCardScan,
                (ref MaintenanceCounterRecord r) => r.nCardScanCumulative,
                null, NativeMethods.ResetCardScanCounter),
            // The MICR counter of devices that number it 63; the library fills the same fields.
            new CounterName("micr-reads-63", 0x08000000,
                (ref MaintenanceCounterRecord r) => r.nReadMicr,
                (ref MaintenanceCounterRecord r) => r.nReadMicrCumulative,
                null, NativeMethods.ResetReadMicrCounterOrvik),
        };

        public static CounterName Find(string name)
        {
            foreach (CounterName counter in All)
                if (counter.Name == name) return counter;
            var names = new List<string>();
            foreach (CounterName counter in All) names.Add(counter.Name);
            throw new KeyNotFoundException(string.Format("no counter '{0}' (known: {1})", name,
                                                         string.Join(", ", names)));
        }
    }
}
