// SPDX-License-Identifier: Apache-2.0
#include "terminal.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace prninfo::cli {

// Asks the operating system about the standard streams, through the console API on Windows and
// isatty and ioctl elsewhere; the functions keep no state, so each call gives the present answer.
bool StdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) == 1;
#endif
}

bool StderrIsCapableTerminal() {
#ifdef _WIN32
    if (_isatty(_fileno(stderr)) == 0) return false;
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    // Cursor movements need this mode. It is switched on here and stays on, and a console that
    // refuses it counts as not capable.
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    if (isatty(STDERR_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    // An unset TERM is accepted; only "dumb" rules the terminal out.
    return term == nullptr || std::string_view(term) != "dumb";
#endif
}

std::optional<size_t> TerminalColumns(Stream stream) {
#ifdef _WIN32
    HANDLE console = GetStdHandle(stream == Stream::Stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return std::nullopt;
    // Both edges are inside the window: 0 to 79 is 80 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    const int fd = stream == Stream::Stdout ? STDOUT_FILENO : STDERR_FILENO;
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    const int columns = size.ws_col;
#endif
    // The call can succeed and still report a width of 0, which means unknown.
    if (columns <= 0) return std::nullopt;
    return static_cast<size_t>(columns);
}

}  // namespace prninfo::cli
