// SPDX-License-Identifier: Apache-2.0
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Prninfo
{
    // Texts to and from the libraries: 0-terminated bytes, read as UTF-8 whatever the platform's
    // code page. Printer texts are outside input: a byte that is no UTF-8 becomes U+FFFD.
    static class NativeText
    {
        static readonly Encoding s_utf8 = new UTF8Encoding(false, false);

        public static string Read(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return s_utf8.GetString(bytes);
        }

        public static string Read(byte[] buffer)
        {
            int length = Array.IndexOf(buffer, (byte)0);
            return s_utf8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }

        public static byte[] Terminated(string text)
        {
            byte[] bytes = s_utf8.GetBytes(text);
            Array.Resize(ref bytes, bytes.Length + 1);
            return bytes;
        }

        public static byte[] Encode(string text)
        {
            return s_utf8.GetBytes(text);
        }
    }
}
