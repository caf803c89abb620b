// SPDX-License-Identifier: Apache-2.0
#include "trace_log.h"

#include <cerrno>
#include <cstring>

#include "report/format_json.h"
#include "report/text_escape.h"

namespace prninfo::cli {

namespace {

// Writes port calls to a file, one JSON object a line. Wrap logs a device's "Open" line, with the
// name PortName reads when there is a provider, and returns a port whose events come back to
// Record. Both write through WriteLine, whose mutex lets ports on several threads share the file.
std::string PortName(const transport::Port& port) {
    if (port.m_hNameProvider == 0 || port.m_pfnGetPrinterName == nullptr) return {};
    uint16_t buffer[PORT_PRINTER_NAME_CHARS] = {};
    if (port.m_pfnGetPrinterName(buffer) != PORT_OK) return {};
    std::string name;
    // The bound ends the loop when a name fills the buffer without a zero.
    for (size_t i = 0; i < PORT_PRINTER_NAME_CHARS && buffer[i] != 0; ++i) {
        name += static_cast<char>(buffer[i] & 0xFF);
    }
    return name;
}

}  // namespace

// An existing file is emptied. The constructor is reached only with an open file, which the
// destructor's fclose relies on.
Result<std::shared_ptr<TraceLog>> TraceLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return Failure{"cannot create '" + TerminalText(path) + "': " + std::strerror(errno)};
    return std::shared_ptr<TraceLog>(new TraceLog(file));
}

TraceLog::TraceLog(std::FILE* file) : m_file(file) {}

TraceLog::~TraceLog() {
    std::fclose(m_file);
}

void TraceLog::WriteLine(const std::string& line) {
    // Held over all three calls, so lines from different threads do not mix.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

std::unique_ptr<transport::Port> TraceLog::Wrap(std::unique_ptr<transport::Port> port) {
    // Copied before the port is moved away; the callback needs it for every later line.
    const std::string device = port->Uri();
    Json open;
    open["t"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    open["device"] = ValidUtf8(device);
    open["call"] = "Open";
    open["transport"] = port->Transport();
    if (port->m_hNameProvider != 0) {
        const std::string name = PortName(*port);
        open["name"] = ValidUtf8(name);
        open["name_bytes"] = HexBytes(name);
    }
    WriteLine(DumpDocument(open, true));
    // The callback holds a plain pointer to this log, so the log must outlive the returned port.
    return transport::MakeTracePort(
        std::move(port),
        [this, device](const transport::TraceEvent& event) { Record(device, event); });
}

void TraceLog::Record(const std::string& device, const transport::TraceEvent& event) {
    Json line;
    // The time the call began, not when its line is written, so with several devices the times may
    // step back between lines.
    line["t"] = std::chrono::duration<double>(event.started - m_start).count();
    line["device"] = ValidUtf8(device);
    line["call"] = event.call;
    if (event.call == "Read" || event.call == "Write") {
        line["bytes"] = HexBytes(event.bytes);
        line["length"] = event.length;
        line["count"] = event.count;
    }
    line["status"] = event.status;
    line["ms"] = std::chrono::duration<double, std::milli>(event.took).count();
    WriteLine(DumpDocument(line, true));
}

}  // namespace prninfo::cli
