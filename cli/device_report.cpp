/*
 * Reads one device over a session into a report that keeps a result code beside each value, so a
 * visit that fails halfway still yields what was read. CollectReport opens the session and runs a
 * Collector on it, which asks for the information, then the device id, then the counters. The
 * steps share m_lost: once a code shows the link is gone, the remaining parts are marked with that
 * code and not asked. A table of request bits and store functions serves both the single request
 * for all information and the fallback that asks group by group. Exceptions end up as failures in
 * the report.
 */
#include "device_report.h"

#include <algorithm>
#include <exception>

#include "device_session.h"

namespace prninfo::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Codes after which the link is taken as gone: later parts would only wait out their own
// timeouts for the same answer.
bool LinkLost(int32_t code) {
    // A code outside this list, such as RC_ERR_RESPONSE, leaves the link in use and the next part
    // is still asked.
    switch (code) {
        case RC_ERR_NO_RESPONSE:
        case RC_ERR_PORT_OFFLINE:
        case RC_ERR_PORT_IO:
        case RC_ERR_PORT_BUSY:
        case RC_ERR_PORT_DEVICE:
        case RC_ERR_MEMORY:
            return true;
        default:
            return false;
    }
}

// The record is zeroed before each request, so a text that was not filled in can be a null
// pointer, and a std::string must not be built from one.
std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// On failure only the code is written, and the value keeps what it held. What a failed call left
// in the record therefore never passes for a reading.
template <typename T>
void Store(Reading<T>& reading, int32_t code, T value) {
    reading.code = code;
    if (code == RC_SUCCESS) reading.value = std::move(value);
}

// One request bit group of GetPrinterInformation and where its answer goes.
struct InformationGroup {
    // The name a failure is listed under when this group was asked on its own.
    const char* part;
    // May hold several bits, as status_flags does. They are requested together and share one code.
    uint32_t bits;
    void (*store)(const PrinterInformationRecord&, int32_t code, DeviceReport&);
};

// Both the mask of the whole request and the order of the group-by-group fallback come from this
// table, so a new row is requested, stored and reported on failure without a change in Collector.
const InformationGroup kInformationGroups[] = {
    {"name", PIF_PRINTER_NAME,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.name, code, Text(r.pszPrinterName));
     }},
    {"maker", PIF_MAKER_NAME,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.maker, code, Text(r.pszMakerName));
     }},
    {"serial", PIF_SERIAL_NUMBER,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.serial, code, Text(r.pszSerialNumber));
     }},
    {"firmware", PIF_FIRMWARE_VERSION,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.firmware, code, Text(r.pszFirmwareVersion));
     }},
    {"fonts", PIF_ADDITIONAL_FONTS,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.fonts, code, Text(r.pszAdditionalFonts));
     }},
    {"dip_switches", PIF_DIP_SWITCH,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         // A braced list has no type of its own, so T is deduced from the Reading alone and the
         // values must stand in the order its type expects.
         Store(d.configuration.dip_switches, code, {r.nDipSwitch1, r.nDipSwitch2});
     }},
    {"status_flags", PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_9 | PIF_STATUS_FLAGS_12,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.status_flags, code,
               {r.nStatusFlag1, r.nStatusFlag2, r.nStatusFlag3});
     }},
    {"numeric_info", PIF_NUMERIC_INFO,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.numeric_info, code, r.nNumericInfo);
     }},
    {"flag_pair", PIF_FLAG_PAIR,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.flag_pair, code, {r.nPairFlag1, r.nPairFlag2});
     }},
    {"single_flag", PIF_SINGLE_FLAG,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.single_flag, code, r.nSingleFlag);
     }},
    {"status_flag_4", PIF_STATUS_FLAG_4,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.status_flag_4, code, r.nStatusFlag4);
     }},
    {"paper", PIF_PAPER_INFO,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.configuration.paper, code, PaperInfo{r.nPaperWidth, r.nResolution});
     }},
};

// Keeps references to the session, the options and the report, so all three must outlive it. It
// serves one visit: m_step, m_shown and m_lost are not reset.
class Collector {
public:
    Collector(DeviceSession& session, const CollectOptions& options, DeviceReport& report)
        : m_session(session), m_options(options), m_report(report) {
        m_counters = options.counter_selection;
        // The readings in the report keep these pointers, so the entries of CounterNames must
        // outlive the report.
        if (m_counters.empty()) {
            for (const CounterName& counter : CounterNames()) m_counters.push_back(&counter);
        }
        // Identity counts as two steps, the information and the device id, and each counter as
        // one. With identity and 8 counters there are 10 steps.
        m_steps = (options.identity ? 2 : 0) + (options.counters ? m_counters.size() : 0);
        if (options.progress) {
            session.OnProgress([this](int percent) { ReportProgress(percent); });
        }
    }

    // Identity comes first for a reason beyond layout: ReadCounter judges a silent device by
    // whether it has answered anything before.
    void Run() {
        if (m_options.identity) {
            ReadInformation();
            ReadDeviceId();
        }
        if (m_options.counters) ReadCounters();
        // Sent directly, so the display reaches 100 even when a lost link skipped steps or there
        // were none to count.
        if (m_options.progress) m_options.progress(100);
    }

private:
    void ReportProgress(int percent) {
        // Guards the division below when neither identity nor counters were asked for.
        if (m_steps == 0) return;
        // With 10 steps, 3 of them done and the current one at 50 percent, this gives (300 + 50) /
        // 10 = 35.
        const int overall =
            static_cast<int>((m_step * 100 + std::clamp(percent, 0, 100)) / m_steps);
        // Only rising values are passed on. The group-by-group fallback makes several calls within
        // one step, and their percentages would otherwise move the display backwards.
        if (overall > m_shown) {
            m_shown = overall;
            m_options.progress(overall);
        }
    }

    // Notes what a call's code says about the device; true when later parts may still be tried.
    bool Account(int32_t code) {
        // RC_ERR_RESPONSE counts as an answer: the device did reply, though not with what was
        // asked.
        if (code == RC_SUCCESS || code == RC_ERR_RESPONSE) m_report.answered = true;
        // Nothing sets m_lost back to kNotRead, so one lost code settles the rest of the visit.
        if (LinkLost(code)) m_lost = code;
        return m_lost == kNotRead;
    }

    void Fail(const std::string& part, int32_t code, bool not_tried = false) {
        m_report.failures.push_back({part, code, not_tried});
    }

    // A group whose bit is cleared here is neither stored nor listed as failed by the two readers
    // below, so its reading keeps its initial code.
    uint32_t InformationBits() const {
        uint32_t bits = 0;
        for (const InformationGroup& group : kInformationGroups) bits |= group.bits;
        // A port without a name would fail the whole request at its first step.
        if (m_session.port().m_hNameProvider == 0) bits &= ~PIF_PRINTER_NAME;
        return bits;
    }

    void ReadInformation() {
        const int32_t selector = m_options.dip_selector;
        // Noted before the request, so the report names the selector even when the request fails.
        m_report.configuration.dip_selector = selector;
        const uint32_t bits = InformationBits();
        PrinterInformationRecord record = {};
        record.nRequestFlags = bits;
        const int32_t code = GetPrinterInformation(m_session.handle(), &record, selector);
        Account(code);
        // With the link lost, all requested groups take the one code and a single "information"
        // failure is listed. Asking the groups singly would only repeat the same wait up to twelve
        // times.
        if (code == RC_SUCCESS || m_lost != kNotRead) {
            for (const InformationGroup& group : kInformationGroups) {
                if (bits & group.bits) group.store(record, code, m_report);
            }
            if (code != RC_SUCCESS) Fail("information", code);
        } else {
            ReadInformationByGroup(bits);
        }
        ++m_step;
    }

    // The whole request failed without losing the link: ask group by group, to keep what the
    // device does answer and to name the part that fails.
    void ReadInformationByGroup(uint32_t bits) {
        for (const InformationGroup& group : kInformationGroups) {
            if (!(bits & group.bits)) continue;
            // If "serial" loses the link with RC_ERR_PORT_IO, name and maker keep their own
            // results while firmware and the groups after it get RC_ERR_PORT_IO, marked as not
            // tried.
            if (m_lost != kNotRead) {
                group.store(PrinterInformationRecord{}, m_lost, m_report);
                Fail(group.part, m_lost, true);
                continue;
            }
            // A fresh record for each group keeps one answer from showing up in the next.
            PrinterInformationRecord record = {};
            record.nRequestFlags = group.bits;
            const int32_t code =
                GetPrinterInformation(m_session.handle(), &record, m_options.dip_selector);
            Account(code);
            group.store(record, code, m_report);
            if (code != RC_SUCCESS) Fail(group.part, code);
        }
    }

    void ReadDeviceId() {
        if (m_lost != kNotRead) {
            m_report.identity.device_id.code = m_lost;
            Fail("device_id", m_lost, true);
        } else {
            int32_t id = 0;
            const int32_t code = GetDeviceID(m_session.handle(), &id);
            Account(code);
            Store(m_report.identity.device_id, code, id);
            if (code != RC_SUCCESS) Fail("device_id", code);
        }
        ++m_step;
    }

    void ReadCounters() {
        for (const CounterName* counter : m_counters) {
            if (m_lost != kNotRead) {
                // One entry stands for all the counters still to come. Unlike the identity parts,
                // they get no reading of their own in the report.
                Fail("counters", m_lost, true);
                return;
            }
            ReadCounter(*counter);
            ++m_step;
        }
    }

    void ReadCounter(const CounterName& counter) {
        MaintenanceCounterRecord record = {};
        record.nRequestFlags = counter.request_bit;
        // Tells a missing counter from a dead device: silence after an earlier answer is put down
        // to the counter, silence from the start to the link.
        const bool answered_before = m_report.answered;
        const int32_t code = GetMaintenanceCounterValue(m_session.handle(), &record);
        // A device without the counter either answers without a number or not at all.
        const bool lacks_it =
            code == RC_ERR_RESPONSE || (code == RC_ERR_NO_RESPONSE && answered_before);
        // Returning before Account keeps RC_ERR_NO_RESPONSE from setting m_lost, so the next
        // counter is still asked. The missing counter appears neither as a reading nor as a
        // failure.
        if (lacks_it) {
            if (code == RC_ERR_RESPONSE) m_report.answered = true;
            return;
        }
        Account(code);
        // A failed counter is added too, with its code. The counter's entry holds the member
        // pointers that pick its two fields out of the record.
        m_report.counters.push_back(
            {&counter, record.*counter.current, record.*counter.cumulative, code});
        if (code != RC_SUCCESS) Fail(counter.cli_name, code);
    }

    DeviceSession& m_session;
    const CollectOptions& m_options;
    DeviceReport& m_report;
    std::vector<const CounterName*> m_counters;
    size_t m_steps = 0;
    size_t m_step = 0;
    int m_shown = -1;
    int32_t m_lost = kNotRead;  // the code that ended the visit early
};

std::string SchemeOf(const std::string& uri) {
    const size_t colon = uri.find(':');
    return colon == std::string::npos ? std::string() : uri.substr(0, colon);
}

}  // namespace

DeviceReport CollectReport(const std::string& uri, const CollectOptions& options) {
    DeviceReport report;
    const Clock::time_point start = Clock::now();
    try {
        report.uri = uri;
        SessionOptions session_options;
        session_options.deadline = options.deadline;
        session_options.wrap_port = options.wrap_port;
        std::string error;
        std::unique_ptr<DeviceSession> session = DeviceSession::Open(uri, session_options, &error);
        if (!session) {
            report.open_error = error;
            report.transport = SchemeOf(uri);
        } else {
            report.opened = true;
            report.transport = session->port().Transport();
            Collector(*session, options, report).Run();
        }
    } catch (const std::exception& e) {
        report.failures.push_back({"internal", RC_ERR_UNKNOWN, false});
        // After a successful open the exception shows only as the "internal" failure, since
        // open_error speaks for devices that did not open.
        if (!report.opened) report.open_error = e.what();
    } catch (...) {
        report.failures.push_back({"internal", RC_ERR_UNKNOWN, false});
    }
    // The session is local to the try block and has closed by now, so the duration includes
    // closing, and a close that runs past the deadline sets deadline_passed.
    const Clock::time_point end = Clock::now();
    report.duration = end - start;
    report.deadline_passed = end >= options.deadline;
    return report;
}

}  // namespace prninfo::cli
