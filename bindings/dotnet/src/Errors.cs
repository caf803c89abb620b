// SPDX-License-Identifier: Apache-2.0
using System;

namespace Prninfo
{
    // A library call that returned a result code other than RC_SUCCESS (1).
    public class PrnInfoException : Exception
    {
        public PrnInfoException(string call, int code)
            : base(string.Format("{0}: {1} ({2}): {3}", call, NameOf(code), code, MeaningOf(code)))
        {
            Call = call;
            Code = code;
            Name = NameOf(code);
            Meaning = MeaningOf(code);
        }

        public string Call { get; private set; }
        public int Code { get; private set; }
        // "RC_ERR_NO_RESPONSE", as result_codes.h spells it.
        public string Name { get; private set; }
        // "the device did not answer": what the code means, in a line.
        public string Meaning { get; private set; }

        public static string NameOf(int code)
        {
            string name = NativeText.Read(NativeMethods.PrnInfoResultName(code));
            return name ?? "unknown result code";
        }

        public static string MeaningOf(int code)
        {
            string meaning = NativeText.Read(NativeMethods.PrnInfoResultMeaning(code));
            return meaning ?? "a code the library does not define";
        }
    }

    // A port that could not be made: a bad URI, a device that cannot be opened, bad callbacks.
    public class PortOpenException : Exception
    {
        public PortOpenException(string what, string reason) : base(reason)
        {
            What = what;
            Reason = reason;
        }

        public string What { get; private set; }
        public string Reason { get; private set; }
    }
}
