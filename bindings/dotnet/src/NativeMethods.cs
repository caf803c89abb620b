// SPDX-License-Identifier: Apache-2.0
// The thirty exports of the prninfo library and the functions of the C host library, as they are
// declared in prninfo.h and prninfo_host.h. Both use __stdcall on 32-bit Windows; elsewhere the
// platform has one convention and StdCall is ignored.
using System;
using System.Runtime.InteropServices;

namespace Prninfo
{
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void ProgressCallback(int percent, IntPtr value);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate uint PortReadCallback(IntPtr context, IntPtr buffer, uint capacity,
                                          IntPtr count, uint timeout);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate uint PortWriteCallback(IntPtr context, IntPtr bytes, uint length,
                                           IntPtr count, uint timeout);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate uint PortStatusCallback(IntPtr context);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate uint PortNameCallback(IntPtr context, IntPtr buffer);

    // PrnInfoPortCallbacks: seven function pointers, null where a member is left out.
    [StructLayout(LayoutKind.Sequential)]
    public struct PortCallbacks
    {
        public IntPtr Read;
        public IntPtr Write;
        public IntPtr CheckStatus;
        public IntPtr BeginExchange;
        public IntPtr EndExchange;
        public IntPtr PurgeInput;
        public IntPtr GetPrinterName;
    }

    public static class NativeMethods
    {
        // "prninfo.dll" on Windows, the one LibraryLoader loaded for the process's machine; on
        // Linux the dllmap of Prninfo.dll.config names the soname.
        public const string Library = "prninfo";
        public const string HostLibrary = "prninfo_host";
        const CallingConvention Convention = CallingConvention.StdCall;

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr Initialize(IntPtr port);
        // Not "Finalize", which C# keeps for destructors.
        [DllImport(Library, CallingConvention = Convention, EntryPoint = "Finalize")]
        public static extern void FinalizeHandle(ref IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int RegisterCallback(IntPtr handle, ProgressCallback callback,
                                                  IntPtr value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int UnregisterCallback(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetPrinterInformation(IntPtr handle,
                                                       ref PrinterInformationRecord record,
                                                       int dipSwitchSelector);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetLineFeedCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetAutoCutCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetHeadEnergizationCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetProductActiveTimeCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetLineFeedCounter(IntPtr handle, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetAutoCutCounter(IntPtr handle, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetHeadEnergizationCounter(IntPtr handle, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetProductActiveTimeCounter(IntPtr handle, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetMaintenanceCounterValue(IntPtr handle,
                                                            ref MaintenanceCounterRecord record);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetPrinterName(IntPtr handle, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetMachineLineFeedCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetMachineLineFeedCounter(IntPtr handle, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetDipSwitchValue(IntPtr handle, out ushort first,
                                                   out ushort second, int selector);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetFrontSlipCharCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetBackSlipCharCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetReadMicrCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetDeviceID(IntPtr handle, out int deviceId);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetReadMicrCounterOrvik(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetASFCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetCheckScanCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetCardScanCounter(IntPtr handle);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetFirmVer(IntPtr handle, byte[] buffer, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetPrinterInfo(IntPtr handle, uint selector, byte[] buffer,
                                                uint bufferSize, out uint length);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetMaintenanceCounter(IntPtr handle, uint number,
                                                       uint cumulative, out uint value);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int ResetMaintenanceCounter(IntPtr handle, uint number);

        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern IntPtr PrnInfoOpenPort(byte[] uri, byte[] error, uint errorSize);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern IntPtr PrnInfoCreatePort(ref PortCallbacks callbacks,
                                                      IntPtr context, byte[] error,
                                                      uint errorSize);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern void PrnInfoDestroyPort(IntPtr port);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern int PrnInfoSetAnswerWait(IntPtr port, uint milliseconds);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern int PrnInfoPortOutcome(IntPtr port, int code);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern IntPtr PrnInfoResultName(int result);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern IntPtr PrnInfoResultMeaning(int result);
        [DllImport(HostLibrary, CallingConvention = Convention)]
        public static extern IntPtr PrnInfoHostVersion();
    }
}
