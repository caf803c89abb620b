// SPDX-License-Identifier: Apache-2.0
// On Windows, the DLLs that fit this process, loaded before the first call. A 64-bit process
// cannot load a 32-bit DLL, so a program built for any CPU carries both builds, in x86\ and x64\
// beside it (as the zip has them, also with their bin\ folders); once prninfo.dll and
// prninfo_host.dll are loaded from the folder of this process's machine, every DllImport of
// theirs finds them. Elsewhere Mono's dllmap (Prninfo.dll.config) names the libraries.
using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.IO;
using System.Runtime.InteropServices;

namespace Prninfo
{
    public static class LibraryLoader
    {
        public static readonly string[] LibraryFiles = { "prninfo.dll", "prninfo_host.dll" };

        static readonly object s_lock = new object();
        static bool s_loaded;

        // "x64" in a 64-bit process, "x86" in a 32-bit one.
        public static string ProcessMachine
        {
            get { return IntPtr.Size == 8 ? "x64" : "x86"; }
        }

        // Where a DLL is looked for, in order: beside the program, in the machine's folder, in
        // that folder's bin.
        public static IEnumerable<string> Candidates(string directory, string file, string machine)
        {
            yield return Path.Combine(directory, file);
            yield return Path.Combine(Path.Combine(directory, machine), file);
            yield return Path.Combine(Path.Combine(Path.Combine(directory, machine), "bin"), file);
        }

        // "x86" or "x64" from the file's PE header; null for anything else or an unreadable file.
        public static string MachineOf(string path)
        {
            try {
                using (var stream = new FileStream(path, FileMode.Open, FileAccess.Read))
                using (var reader = new BinaryReader(stream)) {
                    if (stream.Length < 64 || reader.ReadUInt16() != 0x5A4D) return null;
                    stream.Position = 0x3C;
                    long header = reader.ReadUInt32();
                    if (header > stream.Length - 6) return null;
                    stream.Position = header;
                    if (reader.ReadUInt32() != 0x00004550) return null;
                    switch (reader.ReadUInt16()) {
                    case 0x014C: return "x86";
                    case 0x8664: return "x64";
                    default: return null;
                    }
                }
            } catch (IOException) {
                return null;
            } catch (UnauthorizedAccessException) {
                return null;
            }
        }

        // The first candidate built for the machine; null when none is there, so that the system's
        // own search applies. One that is there only for another machine is named in the
        // exception: the call would fail with a bad image.
        public static string Choose(string directory, string file, string machine)
        {
            string mismatch = null;
            foreach (string candidate in Candidates(directory, file, machine)) {
                if (!File.Exists(candidate)) continue;
                string built = MachineOf(candidate);
                if (built == machine) return candidate;
                if (mismatch == null) mismatch = candidate + " is for " + (built ?? "no machine known");
            }
            if (mismatch == null) return null;
            throw new DllNotFoundException(string.Format(
                "no {0} for {1} in {2} or its {1} folder: {3}", file, machine, directory, mismatch));
        }

        // Once per process; nothing outside Windows.
        public static void Load()
        {
            if (Environment.OSVersion.Platform != PlatformID.Win32NT) return;
            lock (s_lock) {
                if (s_loaded) return;
                string directory = AppDomain.CurrentDomain.BaseDirectory;
                foreach (string file in LibraryFiles) {
                    string path = Choose(directory, file, ProcessMachine);
                    if (path != null && LoadLibraryW(path) == IntPtr.Zero) {
                        throw new DllNotFoundException(path + ": " +
                            new Win32Exception(Marshal.GetLastWin32Error()).Message);
                    }
                }
                s_loaded = true;
            }
        }

        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);
    }
}
