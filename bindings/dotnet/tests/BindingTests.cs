// SPDX-License-Identifier: Apache-2.0
// The .NET binding under Mono, through the real libraries: the in-process simulator (sim:) and
// prninfo-sim over TCP (its port is the one argument). The exit status is the number of failed
// checks; each failure prints its line.
using System;
using System.Collections.Generic;
using System.Net;
using System.Net.Sockets;
using System.Text;
using Prninfo;

static class BindingTests
{
    static int s_failures;

    // The built-in profile receipt80 of the simulator.
    const string Name = "SIM-R80 Receipt", Firmware = "R80 Ver 2.04", Serial = "R80A0012345";
    const uint LineFeeds = 15320, LineFeedsLifetime = 982311, AutoCuts = 383;

    static void Expect(bool condition, string what)
    {
        if (!condition) {
            Console.WriteLine("FAILED: " + what);
            ++s_failures;
        }
    }

    static void ExpectThrows<T>(Action action, Func<T, bool> check, string what) where T : Exception
    {
        try {
            action();
            Expect(false, what + ": nothing thrown");
        } catch (T thrown) {
            Expect(check(thrown), what + ": " + thrown.Message);
        }
    }

    static void Run(string name, Action test)
    {
        try {
            test();
        } catch (Exception unexpected) {
            Expect(false, name + ": " + unexpected);
        }
    }

    static void InfoIsTheProfiles()
    {
        using (var printer = new Printer("sim:")) {
            PrinterInformation info = printer.Info();
            Expect(info.Name == Name && info.Firmware == Firmware && info.Serial == Serial,
                   "the identity texts");
            Expect(info.PaperWidthMillimeters == 80 && info.ResolutionDpi == 203, "the paper");
            Expect(info.DeviceId == 32 && info.NumericInfo == 42, "the numbers");
            Expect(info.DipSwitches[0] == 4353 && info.DipSwitches[1] == 8738, "the DIP switches");
            Expect(printer.Name() == Name && printer.Firmware() == Firmware, "name and firmware");
        }
    }

    static void CountersGetAndReset()
    {
        using (var printer = new Printer("sim:")) {
            Dictionary<string, Counter> counters = printer.Counters("line-feeds", "auto-cuts");
            Expect(counters.Count == 2 && counters["line-feeds"].Current == LineFeeds &&
                   counters["line-feeds"].Cumulative == LineFeedsLifetime &&
                   counters["auto-cuts"].Current == AutoCuts, "two counters by name");
            Expect(printer.Get("line-feeds") == LineFeeds &&
                   printer.Get("line-feeds", cumulative: true) == LineFeedsLifetime, "Get");
            printer.Reset("line-feeds");
            Expect(printer.Get("line-feeds") == 0 &&
                   printer.Get("line-feeds", cumulative: true) == LineFeedsLifetime,
                   "Reset clears the current value only");
            ExpectThrows<KeyNotFoundException>(() => printer.Get("paper-jams"),
                                               e => e.Message.Contains("line-feeds"),
                                               "an unknown counter name");
        }
    }

    // check-scanner lacks the first counters read; each lacking one would cost the library's 5 s.
    static void CountersOfADeviceLackingMany()
    {
        var expected = new Dictionary<string, Counter> {
            { "active-time", new Counter(640, 20300) }, { "asf", new Counter(3400, 120400) },
            { "micr-reads", new Counter(3400, 120400) },  // one counter number counts both
            { "check-scans", new Counter(3311, 118002) }, { "card-scans", new Counter(212, 4050) },
            { "micr-reads-63", new Counter(3305, 117990) },
        };
        var watch = System.Diagnostics.Stopwatch.StartNew();
        using (var printer = new Printer("sim:check-scanner")) {
            Dictionary<string, Counter> counters = printer.Counters();
            bool same = counters.Count == expected.Count;
            foreach (var pair in expected) {
                Counter got;
                same &= counters.TryGetValue(pair.Key, out got) && got.Current == pair.Value.Current &&
                        got.Cumulative == pair.Value.Cumulative;
            }
            Expect(same, "every counter the device has, and none else");
        }
        Expect(watch.Elapsed < TimeSpan.FromSeconds(15), "the lacking counters are given up soon");
        using (var port = new CallbackPort(new ThrowingLink()))
            ExpectThrows<InvalidOperationException>(() => port.SetAnswerWait(TimeSpan.Zero),
                                                    e => e.Message.Contains("URI"),
                                                    "a callback port has no answer wait");
        ExpectThrows<ArgumentOutOfRangeException>(
            () => new Printer("sim:", TimeSpan.FromSeconds(-1)), e => true, "a negative answer wait");
        using (var printer = new Printer("sim:", TimeSpan.FromMilliseconds(50)))
            Expect(printer.Get("line-feeds") == LineFeeds, "a URI port with an answer wait of its own");
    }

    static void DirectCommands()
    {
        using (var printer = new Printer("sim:")) {
            Expect(Encoding.ASCII.GetString(printer.PrinterInfo(0x41)) == Firmware,
                   "information selector 41");
            Expect(printer.Counter(20) == LineFeeds && printer.Counter(20, true) == LineFeedsLifetime,
                   "counter 20, current and cumulative");
            printer.ResetCounter(50);
            Expect(printer.Get("auto-cuts") == 0, "counter 50 reset by number");
        }
    }

    static void FailedCallThrowsWithTheCode()
    {
        // The simulated link goes down after two commands.
        using (var printer = new Printer("sim:?drop=2")) {
            printer.Get("line-feeds");
            printer.Get("auto-cuts");
            ExpectThrows<PrnInfoException>(() => printer.Get("line-feeds"),
                e => e.Code == -60 && e.Name == "RC_ERR_PORT_OFFLINE" &&
                     e.Call == "GetLineFeedCounter" &&
                     e.Meaning == "the link is down or the device is offline" &&
                     e.Message == "GetLineFeedCounter: RC_ERR_PORT_OFFLINE (-60): " +
                                  "the link is down or the device is offline",
                "a call over a lost link");
        }
        ExpectThrows<PortOpenException>(() => new Printer("bogus://x"),
                                        e => e.Reason.Contains("unknown scheme \"bogus\""),
                                        "a bad URI");
    }

    static void ProgressReachesTheDelegate()
    {
        var seen = new List<int>();
        using (var printer = new Printer("sim:")) {
            printer.Progress = seen.Add;
            printer.Firmware();
            Expect(seen.Count >= 2 && seen[0] == 0 && seen[seen.Count - 1] == 100,
                   "progress from 0 to 100");
            printer.Progress = percent => { throw new TimeoutException("seen " + percent); };
            ExpectThrows<TimeoutException>(() => printer.Firmware(), e => e.Message == "seen 0",
                                           "an exception in the progress delegate");
            printer.Progress = null;
            Expect(printer.Firmware() == Firmware, "the printer is usable afterwards");
        }
    }

    // A link of the test's own: every read fails in the way it is told.
    sealed class ThrowingLink : PrinterLink
    {
        public override uint Read(byte[] buffer, out int count)
        {
            throw new System.IO.IOException("the wire came loose");
        }

        public override uint Write(byte[] data, out int accepted)
        {
            accepted = data.Length;
            return PortStatus.Ok;
        }
    }

    static void CallbackExceptionsComeOut()
    {
        using (var port = new CallbackPort(new ThrowingLink()))
        using (var printer = new Printer(port)) {
            ExpectThrows<System.IO.IOException>(() => printer.Get("line-feeds"),
                                                e => e.Message == "the wire came loose",
                                                "an exception inside a link");
            ExpectThrows<PrnInfoException>(() => printer.Name(), e => e.Code == -9999,
                                           "a link without a name offers none");
        }
    }

    // A TCP link to prninfo-sim, read the way the transports read: a bounded wait for the first
    // byte after a write, then gathering until the line is quiet or a reply block has ended.
    sealed class SocketLink : PrinterLink
    {
        readonly Socket m_socket;
        bool m_awaitingReply;

        public SocketLink(int port)
        {
            m_socket = new Socket(AddressFamily.InterNetwork, SocketType.Stream, ProtocolType.Tcp);
            m_socket.Connect(new IPEndPoint(IPAddress.Loopback, port));
        }

        public Socket Socket { get { return m_socket; } }
        public override string PrinterName { get { return ".NET Link"; } }

        public override uint Write(byte[] data, out int accepted)
        {
            accepted = m_socket.Send(data);
            m_awaitingReply = true;
            return PortStatus.Ok;
        }

        public override uint Read(byte[] buffer, out int count)
        {
            int waitMicroseconds = m_awaitingReply ? 200000 : 0;
            m_awaitingReply = false;
            count = 0;
            while (count < buffer.Length && m_socket.Poll(waitMicroseconds, SelectMode.SelectRead)) {
                int got = m_socket.Receive(buffer, count, buffer.Length - count, SocketFlags.None);
                if (got == 0) return PortStatus.Offline;
                count += got;
                if (buffer[count - 1] == 0) break;
                waitMicroseconds = 5000;
            }
            return count > 0 ? PortStatus.Ok : PortStatus.NoData;
        }

        public override uint PurgeInput()
        {
            var scrap = new byte[256];
            for (int rounds = 0; rounds < 64 && m_socket.Available > 0; ++rounds)
                m_socket.Receive(scrap);
            return PortStatus.Ok;
        }
    }

    static void OverTcpToPrninfoSim(int port)
    {
        using (var printer = new Printer("tcp://127.0.0.1:" + port + "?name=Till%201")) {
            PrinterInformation info = printer.Info();
            Expect(info.Name == "Till 1" && info.Firmware == Firmware, "a URI port over TCP");
        }
        var link = new SocketLink(port);
        try {
            using (var callbackPort = new CallbackPort(link))
            using (var printer = new Printer(callbackPort)) {
                PrinterInformation info = printer.Info();
                Expect(info.Name == ".NET Link" && info.Serial == Serial,
                       "a callback port over TCP: the link's name and the printer's serial");
                Expect(printer.Get("auto-cuts", cumulative: true) == 24557,
                       "a counter over the callback port");
            }
        } finally {
            link.Socket.Close();
        }
    }

    static int Main(string[] arguments)
    {
        Run("layouts", Layout.Check);
        Expect(IntPtr.Size != 8 || Layout.ExpectedInformationRecordSize == 96,
               "96 bytes of information record in a 64-bit process");
        Run("info", InfoIsTheProfiles);
        Run("counters", CountersGetAndReset);
        Run("lacking counters", CountersOfADeviceLackingMany);
        Run("direct commands", DirectCommands);
        Run("failures", FailedCallThrowsWithTheCode);
        Run("progress", ProgressReachesTheDelegate);
        Run("callback exceptions", CallbackExceptionsComeOut);
        if (arguments.Length == 1) Run("tcp", () => OverTcpToPrninfoSim(int.Parse(arguments[0])));
        else Console.WriteLine("no prninfo-sim port given: the TCP checks are skipped");
        Console.WriteLine(s_failures + " failed");
        return s_failures == 0 ? 0 : 1;
    }
}
