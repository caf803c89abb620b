// SPDX-License-Identifier: Apache-2.0
// Which DLL the binding loads on Windows, chosen by this process's machine, checked wherever Mono
// runs: over folders of files whose PE headers name a machine, and, given the unpacked Windows
// zip's folder as the one argument, over the DLLs that ship. The exit status is the number of
// failed checks; each failure prints its line.
using System;
using System.IO;
using Prninfo;

static class LoaderTests
{
    static int s_failures;

    static void Expect(bool condition, string what)
    {
        if (!condition) {
            Console.WriteLine("FAILED: " + what);
            ++s_failures;
        }
    }

    // The least a file needs for its PE header to name a machine: the DOS header's "MZ" and the
    // offset of "PE\0\0", followed by the machine field.
    static void WriteImage(string path, ushort machine)
    {
        Directory.CreateDirectory(Path.GetDirectoryName(path));
        var bytes = new byte[128];
        bytes[0] = (byte)'M';
        bytes[1] = (byte)'Z';
        bytes[0x3C] = 0x40;
        bytes[0x40] = (byte)'P';
        bytes[0x41] = (byte)'E';
        bytes[0x44] = (byte)(machine & 0xFF);
        bytes[0x45] = (byte)(machine >> 8);
        File.WriteAllBytes(path, bytes);
    }

    static string Chosen(string directory, string machine)
    {
        try {
            string path = LibraryLoader.Choose(directory, "prninfo.dll", machine);
            return path == null ? "none" : path.Substring(directory.Length + 1).Replace('\\', '/');
        } catch (DllNotFoundException refused) {
            return "refused: " + refused.Message;
        }
    }

    static void ChoosesTheProcesssMachine(string work)
    {
        Expect(LibraryLoader.ProcessMachine == (IntPtr.Size == 8 ? "x64" : "x86"),
               "the process's machine from its pointer size");

        string both = Path.Combine(work, "both");
        WriteImage(Path.Combine(both, "x86/prninfo.dll"), 0x014C);
        WriteImage(Path.Combine(both, "x64/prninfo.dll"), 0x8664);
        Expect(Chosen(both, "x86") == "x86/prninfo.dll", "x86 from x86/: " + Chosen(both, "x86"));
        Expect(Chosen(both, "x64") == "x64/prninfo.dll", "x64 from x64/: " + Chosen(both, "x64"));

        // As the zip unpacks, and a copy of the other machine's beside the program.
        string zip = Path.Combine(work, "zip");
        WriteImage(Path.Combine(zip, "prninfo.dll"), 0x014C);
        WriteImage(Path.Combine(zip, "x64/bin/prninfo.dll"), 0x8664);
        Expect(Chosen(zip, "x64") == "x64/bin/prninfo.dll",
               "x64 past an x86 one beside the program: " + Chosen(zip, "x64"));
        Expect(Chosen(zip, "x86") == "prninfo.dll", "the one beside the program first");

        string flat = Path.Combine(work, "flat");
        WriteImage(Path.Combine(flat, "prninfo.dll"), 0x014C);
        string refusal = Chosen(flat, "x64");
        Expect(refusal.StartsWith("refused: ") && refusal.Contains("is for x86"),
               "only the other machine's: " + refusal);

        string empty = Path.Combine(work, "empty");
        Directory.CreateDirectory(empty);
        Expect(Chosen(empty, "x64") == "none", "nothing there: the system's search");

        string junk = Path.Combine(work, "junk");
        Directory.CreateDirectory(junk);
        File.WriteAllBytes(Path.Combine(junk, "prninfo.dll"), new byte[] { (byte)'M', (byte)'Z' });
        WriteImage(Path.Combine(junk, "x64/prninfo.dll"), 0x01C4);
        Expect(LibraryLoader.MachineOf(Path.Combine(junk, "prninfo.dll")) == null &&
               LibraryLoader.MachineOf(Path.Combine(junk, "x64/prninfo.dll")) == null,
               "a cut file and another machine are no x86 or x64");
        Expect(Chosen(junk, "x64").Contains("no machine known"), "a file of no known machine");
    }

    // Each machine's folder of the zip holds both DLLs, built for it.
    static void ChoosesFromTheZip(string root)
    {
        foreach (string machine in new[] { "x86", "x64" }) {
            foreach (string file in LibraryLoader.LibraryFiles) {
                string path = LibraryLoader.Choose(root, file, machine);
                string expected = Path.Combine(Path.Combine(Path.Combine(root, machine), "bin"), file);
                Expect(path == expected, machine + " " + file + " from the zip: " + (path ?? "none"));
            }
        }
    }

    static int Main(string[] arguments)
    {
        string work = Path.Combine(Path.GetTempPath(), "prninfo-loader-" + Guid.NewGuid().ToString("N"));
        try {
            ChoosesTheProcesssMachine(work);
            if (arguments.Length == 1) ChoosesFromTheZip(arguments[0]);
        } catch (Exception unexpected) {
            Expect(false, unexpected.ToString());
        } finally {
            if (Directory.Exists(work)) Directory.Delete(work, true);
        }
        Console.WriteLine(s_failures + " failed");
        return s_failures == 0 ? 0 : 1;
    }
}
