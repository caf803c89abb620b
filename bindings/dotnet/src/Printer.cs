// SPDX-License-Identifier: Apache-2.0
// A printer: one handle of the library over one port.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Prninfo
{
    public sealed class PrinterInformation
    {
        // Each is null where the device (or the port, for the name) lacks it.
        public string Name, Maker, Serial, Firmware, Fonts;
        public int? DeviceId, NumericInfo, PaperWidthMillimeters, ResolutionDpi;
        public ushort[] DipSwitches;
        public uint[] StatusFlags, FlagPair;
        public uint? SingleFlag, StatusFlag4;
    }

    // new Printer(uri) or new Printer(port), then Dispose. Every failed call throws
    // PrnInfoException with the result code's name and value. Calls on one Printer are
    // serialised; separate Printers may be used from separate threads.
    public sealed class Printer : IDisposable
    {
        const int Success = 1, Unknown = -9999, Response = -9991, NoResponse = -64, BufferSize = -22;
        const int TextBytes = 261;

        readonly Port m_port;
        readonly bool m_ownsPort;
        readonly object m_lock = new object();
        readonly ProgressCallback m_progressCallback;  // kept alive while registered
        IntPtr m_handle;
        // Whether the device has answered a command: only then is its silence a part it lacks.
        bool m_answered;
        Action<int> m_progress;
        Exception m_progressFailure;

        public Printer(string uri) : this(Port.Open(uri), true) {}

        public Printer(string uri, TimeSpan answerWait) : this(Port.Open(uri, answerWait), true) {}

        public Printer(Port port) : this(port, false) {}

        Printer(Port port, bool ownsPort)
        {
            LibraryLoader.Load();
            Layout.Check();
            m_port = port;
            m_ownsPort = ownsPort;
            m_progressCallback = OnProgress;
            m_handle = NativeMethods.Initialize(port.Address);
            if (m_handle == IntPtr.Zero) {
                if (ownsPort) port.Dispose();
                throw new OutOfMemoryException("Initialize");
            }
        }

        public void Dispose()
        {
            lock (m_lock) {
                if (m_handle != IntPtr.Zero) NativeMethods.FinalizeHandle(ref m_handle);
                if (m_ownsPort) m_port.Dispose();
            }
        }

        // Called with a percentage during the calls that report progress; null stops it.
        public Action<int> Progress
        {
            get { return m_progress; }
            set
            {
                lock (m_lock) {
                    int code = value == null
                        ? NativeMethods.UnregisterCallback(Live)
                        : NativeMethods.RegisterCallback(Live, m_progressCallback, new IntPtr(1));
                    Check("RegisterCallback", code);
                    m_progress = value;
                }
            }
        }

        // Identity and configuration, part by part (a request for everything would fail as a
        // whole at the first part the device lacks), and the device ID.
        public PrinterInformation Info()
        {
            var info = new PrinterInformation();
            bool answered = m_answered;
            Action<uint, Action<PrinterInformationRecord>> part = (bits, store) => {
                var record = new PrinterInformationRecord { nRequestFlags = bits };
                int code = Call(() => NativeMethods.GetPrinterInformation(Live, ref record, 0));
                if (code == Success) {
                    store(record);
                } else if (!(bits == InformationFlags.PrinterName && code == Unknown) &&
                           !Lacks(code, answered)) {
                    throw new PrnInfoException("GetPrinterInformation", code);
                }
                answered |= (code == Success && bits != InformationFlags.PrinterName) ||
                            code == Response;
            };
            part(InformationFlags.PrinterName, r => info.Name = NativeText.Read(r.pszPrinterName));
            part(InformationFlags.MakerName, r => info.Maker = NativeText.Read(r.pszMakerName));
            part(InformationFlags.SerialNumber, r => info.Serial = NativeText.Read(r.pszSerialNumber));
            part(InformationFlags.FirmwareVersion,
                 r => info.Firmware = NativeText.Read(r.pszFirmwareVersion));
            part(InformationFlags.AdditionalFonts,
                 r => info.Fonts = NativeText.Read(r.pszAdditionalFonts));
            part(InformationFlags.DipSwitch,
                 r => info.DipSwitches = new[] { r.nDipSwitch1, r.nDipSwitch2 });
            part(InformationFlags.StatusFlags8 | InformationFlags.StatusFlags9 |
                     InformationFlags.StatusFlags12,
                 r => info.StatusFlags = new[] { r.nStatusFlag1, r.nStatusFlag2, r.nStatusFlag3 });
            part(InformationFlags.NumericInfo, r => info.NumericInfo = r.nNumericInfo);
            part(InformationFlags.FlagPair, r => info.FlagPair = new[] { r.nPairFlag1, r.nPairFlag2 });
            part(InformationFlags.SingleFlag, r => info.SingleFlag = r.nSingleFlag);
            part(InformationFlags.StatusFlag4, r => info.StatusFlag4 = r.nStatusFlag4);
            part(InformationFlags.PaperInfo, r => {
                info.PaperWidthMillimeters = r.nPaperWidth;
                info.ResolutionDpi = r.nResolution;
            });
            m_answered = answered;
            int id = 0;
            int idCode = Call(() => NativeMethods.GetDeviceID(Live, out id));
            if (idCode == Success) info.DeviceId = id;
            else if (!Lacks(idCode, answered)) throw new PrnInfoException("GetDeviceID", idCode);
            return info;
        }

        public string Name()
        {
            return Text("GetPrinterName", (buffer, size) => NativeMethods.GetPrinterName(Live, buffer, size));
        }

        public string Firmware()
        {
            return Text("GetFirmVer", (buffer, size) => NativeMethods.GetFirmVer(Live, buffer, size));
        }

        public int DeviceId()
        {
            int id = 0;
            Check("GetDeviceID", Call(() => NativeMethods.GetDeviceID(Live, out id)));
            return id;
        }

        public ushort[] DipSwitches(int selector = 0)
        {
            ushort first = 0, second = 0;
            Check("GetDipSwitchValue",
                  Call(() => NativeMethods.GetDipSwitchValue(Live, out first, out second, selector)));
            return new[] { first, second };
        }

        // Each named counter the device has (all by default). A device lacking a counter is
        // silent for it: a URI port gives up on it after its answer wait, any other port waits
        // as long as the library, about 5 s.
        public Dictionary<string, Counter> Counters(params string[] names)
        {
            var wanted = new List<CounterName>();
            if (names == null || names.Length == 0) wanted.AddRange(Prninfo.Counters.All);
            else foreach (string name in names) wanted.Add(Prninfo.Counters.Find(name));
            var found = new Dictionary<string, Counter>();
            if (!m_answered) Probe();
            bool answered = m_answered;
            foreach (CounterName counter in wanted) {
                var record = new MaintenanceCounterRecord { nRequestFlags = counter.RequestBit };
                int code = Call(() => NativeMethods.GetMaintenanceCounterValue(Live, ref record));
                if (code == Success)
                    found[counter.Name] = new Counter(counter.CurrentField(ref record),
                                                      counter.CumulativeField(ref record));
                else if (!Lacks(code, answered))
                    throw new PrnInfoException("GetMaintenanceCounterValue", code);
                answered |= code == Success || code == Response;
            }
            m_answered = answered;
            return found;
        }

        public uint Get(string name, bool cumulative = false)
        {
            CounterName counter = Prninfo.Counters.Find(name);
            if (counter.ReadCurrent != null && !cumulative) {
                uint value = 0;
                Check(counter.ReadExport, Call(() => counter.ReadCurrent(Live, out value)));
                return value;
            }
            var record = new MaintenanceCounterRecord { nRequestFlags = counter.RequestBit };
            Check("GetMaintenanceCounterValue",
                  Call(() => NativeMethods.GetMaintenanceCounterValue(Live, ref record)));
            return cumulative ? counter.CumulativeField(ref record) : counter.CurrentField(ref record);
        }

        public void Reset(string name)
        {
            CounterName counter = Prninfo.Counters.Find(name);
            Check(counter.ResetExport, Call(() => counter.ResetCounter(Live)));
        }

        // The direct commands: any information selector, any counter number.
        public byte[] PrinterInfo(uint selector)
        {
            uint size = 256;
            for (int attempt = 0; attempt < 2; ++attempt) {
                var buffer = new byte[size];
                uint length = 0;
                int code = Call(() => NativeMethods.GetPrinterInfo(Live, selector, buffer, size, out length));
                if (code == Success) {
                    Array.Resize(ref buffer, (int)length);
                    return buffer;
                }
                if (code != BufferSize || length <= size) throw new PrnInfoException("GetPrinterInfo", code);
                size = length;  // asked again: the reply is longer than the first buffer
            }
            throw new PrnInfoException("GetPrinterInfo", BufferSize);
        }

        public uint Counter(uint number, bool cumulative = false)
        {
            uint value = 0;
            Check("GetMaintenanceCounter", Call(() => NativeMethods.GetMaintenanceCounter(
                Live, number, cumulative ? 1u : 0u, out value)));
            return value;
        }

        public void ResetCounter(uint number)
        {
            Check("ResetMaintenanceCounter", Call(() => NativeMethods.ResetMaintenanceCounter(Live, number)));
        }

        IntPtr Live
        {
            get
            {
                if (m_handle == IntPtr.Zero) throw new ObjectDisposedException("Printer");
                return m_handle;
            }
        }

        // Without one answer the counters alone cannot tell a device lacking the first of them
        // from one that is not there.
        void Probe()
        {
            var record = new PrinterInformationRecord { nRequestFlags = InformationFlags.FirmwareVersion };
            int code = Call(() => NativeMethods.GetPrinterInformation(Live, ref record, 0));
            m_answered = code == Success || code == Response;
        }

        // A device without a part answers without it, or not at all once it has shown it is there.
        static bool Lacks(int code, bool answered)
        {
            return code == Response || (code == NoResponse && answered);
        }

        // One export under the lock; an exception from a callback is thrown instead of the code.
        int Call(Func<int> export)
        {
            int code;
            Exception failure;
            lock (m_lock) {
                code = m_port.Outcome(export());
                failure = m_port.TakeFailure() ?? m_progressFailure;
                m_progressFailure = null;
            }
            if (failure != null) throw failure;
            return code;
        }

        static void Check(string call, int code)
        {
            if (code != Success) throw new PrnInfoException(call, code);
        }

        string Text(string call, Func<byte[], int, int> export)
        {
            var buffer = new byte[TextBytes];
            Check(call, Call(() => export(buffer, buffer.Length)));
            return NativeText.Read(buffer);
        }

        void OnProgress(int percent, IntPtr value)
        {
            try {
                Action<int> progress = m_progress;
                if (progress != null) progress(percent);
            } catch (Exception failure) {
                if (m_progressFailure == null) m_progressFailure = failure;
            }
        }
    }
}
