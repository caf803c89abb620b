// SPDX-License-Identifier: Apache-2.0
// Ports made by the C host library: from a URI, or over a PrinterLink of the host's own.
using System;
using System.Runtime.InteropServices;

namespace Prninfo
{
    public static class PortStatus
    {
        public const uint Ok = 0x00000000;
        public const uint Offline = 0x80000001;
        public const uint NotReady = 0x80000002;
        public const uint NoData = 0x80000003;
        public const uint Io = 0x80000005;
        public const uint WriteRetry = 0x80000007;
        public const uint WriteBusy = 0x8000000B;
        public const uint Device = 0x8000000C;
        public const uint ReadPending = 0x8000000D;
    }

    // A port of the host library; Dispose releases it. It must outlive every Printer over it.
    public class Port : IDisposable
    {
        const int ErrorBytes = 512;
        IntPtr m_address;

        protected Port() {}

        internal Port(IntPtr address)
        {
            m_address = address;
        }

        public IntPtr Address
        {
            get
            {
                if (m_address == IntPtr.Zero) throw new ObjectDisposedException("Port");
                return m_address;
            }
        }

        // The port over the device uri names: tcp://HOST[:PORT], serial:PATH?..., usblp:PATH,
        // sim:[PROFILE][?...]. PortOpenException with the reason otherwise.
        public static Port Open(string uri)
        {
            LibraryLoader.Load();
            Layout.Check();
            var error = new byte[ErrorBytes];
            IntPtr address = NativeMethods.PrnInfoOpenPort(NativeText.Terminated(uri), error,
                                                           (uint)error.Length);
            if (address == IntPtr.Zero) throw new PortOpenException(uri, NativeText.Read(error));
            return new Port(address);
        }

        // The same with an answer wait of its own (SetAnswerWait).
        public static Port Open(string uri, TimeSpan answerWait)
        {
            Port port = Open(uri);
            try {
                port.SetAnswerWait(answerWait);
            } catch {
                port.Dispose();
                throw;
            }
            return port;
        }

        // How long a URI port waits, at the least, for the answer to a command once the device
        // has answered before (ten times its slowest answer if that is longer; 300 ms by
        // default, as the prninfo tool); zero leaves every wait to the library, about 5 s.
        public void SetAnswerWait(TimeSpan answerWait)
        {
            double milliseconds = Math.Round(answerWait.TotalMilliseconds);
            if (milliseconds < 0 || milliseconds > uint.MaxValue)
                throw new ArgumentOutOfRangeException("answerWait");
            if (NativeMethods.PrnInfoSetAnswerWait(Address, (uint)milliseconds) != 1)
                throw new InvalidOperationException("only a port opened from a URI has an answer wait");
        }

        // The code of the call just made over this port as it happened: RC_ERR_NO_RESPONSE
        // (-64) where the port gave up waiting for an answer.
        internal int Outcome(int code)
        {
            return NativeMethods.PrnInfoPortOutcome(Address, code);
        }

        protected void Create(ref PortCallbacks callbacks)
        {
            var error = new byte[ErrorBytes];
            m_address = NativeMethods.PrnInfoCreatePort(ref callbacks, IntPtr.Zero, error,
                                                        (uint)error.Length);
            if (m_address == IntPtr.Zero)
                throw new PortOpenException("callbacks", NativeText.Read(error));
        }

        // An exception thrown inside a callback of this port since the last call, if any.
        internal virtual Exception TakeFailure()
        {
            return null;
        }

        public void Dispose()
        {
            if (m_address != IntPtr.Zero) NativeMethods.PrnInfoDestroyPort(m_address);
            m_address = IntPtr.Zero;
            GC.SuppressFinalize(this);
        }
    }

    // The host's own link to a printer. Read and Write are required; the other members answer
    // PortStatus.Ok, and a null PrinterName offers no name (the library answers -9999).
    // They run on the thread that called the library, inside its call.
    public abstract class PrinterLink
    {
        // Put at most buffer.Length bytes at its start and their number in count.
        public abstract uint Read(byte[] buffer, out int count);
        // Say in accepted how many leading bytes of data were taken.
        public abstract uint Write(byte[] data, out int accepted);
        public virtual uint CheckStatus() { return PortStatus.Ok; }
        public virtual uint BeginExchange() { return PortStatus.Ok; }
        public virtual uint EndExchange() { return PortStatus.Ok; }
        public virtual uint PurgeInput() { return PortStatus.Ok; }
        public virtual string PrinterName { get { return null; } }
    }

    // A port over a PrinterLink. An exception inside the link fails that port call with
    // PortStatus.Io and is thrown again by the Printer method that was running.
    public sealed class CallbackPort : Port
    {
        const int NameChars = 260;
        readonly PrinterLink m_link;
        // The C side holds only the addresses: the delegates must live as long as the port.
        readonly PortReadCallback m_read;
        readonly PortWriteCallback m_write;
        readonly PortStatusCallback m_checkStatus, m_beginExchange, m_endExchange, m_purgeInput;
        readonly PortNameCallback m_name;
        Exception m_failure;

        public CallbackPort(PrinterLink link)
        {
            if (link == null) throw new ArgumentNullException("link");
            LibraryLoader.Load();
            Layout.Check();
            m_link = link;
            m_read = Read;
            m_write = Write;
            m_checkStatus = context => Guard(m_link.CheckStatus);
            m_beginExchange = context => Guard(m_link.BeginExchange);
            m_endExchange = context => Guard(m_link.EndExchange);
            m_purgeInput = context => Guard(m_link.PurgeInput);
            m_name = GiveName;
            var callbacks = new PortCallbacks {
                Read = Marshal.GetFunctionPointerForDelegate(m_read),
                Write = Marshal.GetFunctionPointerForDelegate(m_write),
                CheckStatus = Marshal.GetFunctionPointerForDelegate(m_checkStatus),
                BeginExchange = Marshal.GetFunctionPointerForDelegate(m_beginExchange),
                EndExchange = Marshal.GetFunctionPointerForDelegate(m_endExchange),
                PurgeInput = Marshal.GetFunctionPointerForDelegate(m_purgeInput),
                GetPrinterName = link.PrinterName != null
                                     ? Marshal.GetFunctionPointerForDelegate(m_name)
                                     : IntPtr.Zero,
            };
            Create(ref callbacks);
        }

        internal override Exception TakeFailure()
        {
            Exception failure = m_failure;
            m_failure = null;
            return failure;
        }

        // Nothing may unwind into the library: the first exception is kept for the caller.
        uint Guard(Func<uint> call)
        {
            try {
                return call();
            } catch (Exception failure) {
                if (m_failure == null) m_failure = failure;
                return PortStatus.Io;
            }
        }

        uint Read(IntPtr context, IntPtr buffer, uint capacity, IntPtr count, uint timeout)
        {
            return Guard(() => {
                var data = new byte[capacity];
                int got;
                uint status = m_link.Read(data, out got);
                got = Math.Max(0, Math.Min(got, (int)capacity));
                Marshal.Copy(data, 0, buffer, got);
                Marshal.WriteInt32(count, got);
                return status;
            });
        }

        uint Write(IntPtr context, IntPtr bytes, uint length, IntPtr count, uint timeout)
        {
            return Guard(() => {
                var data = new byte[length];
                Marshal.Copy(bytes, data, 0, (int)length);
                int accepted;
                uint status = m_link.Write(data, out accepted);
                Marshal.WriteInt32(count, Math.Max(0, Math.Min(accepted, (int)length)));
                return status;
            });
        }

        uint GiveName(IntPtr context, IntPtr buffer)
        {
            return Guard(() => {
                // One byte a character: the library keeps the low byte of each, so UTF-8 passes.
                byte[] name = NativeText.Encode(m_link.PrinterName ?? "");
                int length = Math.Min(name.Length, NameChars - 1);
                for (int i = 0; i < length; ++i) Marshal.WriteInt16(buffer, 2 * i, name[i]);
                Marshal.WriteInt16(buffer, 2 * length, 0);
                return PortStatus.Ok;
            });
        }
    }
}
