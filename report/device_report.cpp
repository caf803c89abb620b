// SPDX-License-Identifier: Apache-2.0
#include "device_report.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "device_session.h"
#include "strict_reads.h"

namespace prninfo::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Codes after which the link is taken as gone: later parts would only fail the same way.
bool LinkLost(int32_t code) {
    switch (code) {
        case RC_ERR_PORT_OFFLINE:
        case RC_ERR_PORT_IO:  // also every call once the deadline has passed
        case RC_ERR_PORT_BUSY:
        case RC_ERR_PORT_DEVICE:
        case RC_ERR_MEMORY:
            return true;
        default:
            return false;
    }
}

// A device stays silent on a command it does not have; one that has answered nothing after this
// many silent exchanges is taken as not there at all.
constexpr int kSilentExchangesOfAnAbsentDevice = 2;

std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

template <typename T>
void Store(Reading<T>& reading, int32_t code, T value) {
    reading.code = code;
    if (code == RC_SUCCESS) reading.value = std::move(value);
}

// One request bit group of GetPrinterInformation and where its answer goes.
struct InformationGroup {
    const char* part;
    uint32_t bits;
    void (*store)(const PrinterInformationRecord&, int32_t code, DeviceReport&);
    // Whether success shows the device answered: the name comes from the port, and the number
    // step succeeds whatever happens.
    bool success_is_an_answer = true;
};

const InformationGroup kInformationGroups[] = {
    {"name", PIF_PRINTER_NAME,
     [](const PrinterInformationRecord& r, int32_t code, DeviceReport& d) {
         Store(d.identity.name, code, Text(r.pszPrinterName));
     },
     false},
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
     },
     false},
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

// The number step gives 0 for a reply it could not read (none, one character, no closing 00):
// such a 0 is taken only once the device has sent it again, in a reply read strictly.
bool UnconfirmedNumber(const InformationGroup& group, int32_t code,
                       const PrinterInformationRecord& record) {
    return group.bits == PIF_NUMERIC_INFO && code == RC_SUCCESS && record.nNumericInfo == 0;
}

class Collector {
public:
    Collector(DeviceSession& session, const CollectOptions& options, DeviceReport& report)
        : m_session(session), m_options(options), m_report(report) {
        m_counters = options.counter_selection;
        if (m_counters.empty()) {
            for (const CounterName& counter : CounterNames()) m_counters.push_back(&counter);
        }
        m_steps = (options.identity ? std::size(kInformationGroups) + 1 : 1) +
                  (options.counters ? m_counters.size() : 0);
        if (options.progress) {
            session.OnProgress([this](int percent) { ReportProgress(percent); });
        }
    }

    void Run() {
        if (m_options.identity) {
            ReadInformation();
            ReadDeviceId();
        } else {
            ProbeDevice();
        }
        if (m_options.counters) ReadCounters();
        if (m_options.progress) m_options.progress(100);
    }

private:
    void ReportProgress(int percent) {
        const size_t step = std::min(m_step, m_steps - 1);
        const int overall = static_cast<int>((step * 100 + std::clamp(percent, 0, 100)) / m_steps);
        if (overall > m_shown) {
            m_shown = overall;
            m_options.progress(overall);
        }
    }

    bool Stopped() const { return m_stop != kNotRead; }

    // Notes what a call's code says about the device and the link.
    void Account(int32_t code, bool success_is_an_answer = true) {
        ++m_step;
        if ((code == RC_SUCCESS && success_is_an_answer) || code == RC_ERR_RESPONSE) {
            m_report.answered = true;
        }
        if (code == RC_ERR_NO_RESPONSE && !m_report.answered &&
            ++m_silent >= kSilentExchangesOfAnAbsentDevice) {
            m_stop = code;
        }
        if (LinkLost(code)) m_stop = code;
    }

    void Fail(const std::string& part, int32_t code, bool not_tried = false) {
        m_report.failures.push_back({part, code, not_tried});
    }

    // Without identity, the counters alone cannot tell a device lacking a counter from one that
    // is not there; one information request can.
    void ProbeDevice() { Account(m_session.LearnAnswerTime(m_options.dip_selector)); }

    // Group by group: one request for everything would fail as a whole at the first part the
    // device lacks, and would not say which part that was.
    void ReadInformation() {
        m_report.configuration.dip_selector = m_options.dip_selector;
        for (const InformationGroup& group : kInformationGroups) {
            // A port without a name would fail the request without asking the device.
            if (group.bits == PIF_PRINTER_NAME && m_session.port().m_hNameProvider == 0) {
                ++m_step;
                continue;
            }
            if (Stopped()) {
                group.store(PrinterInformationRecord{}, m_stop, m_report);
                Fail(group.part, m_stop, true);
                continue;
            }
            PrinterInformationRecord record = {};
            record.nRequestFlags = group.bits;
            int32_t code = m_session.Outcome(
                GetPrinterInformation(m_session.handle(), &record, m_options.dip_selector));
            bool success_is_an_answer = group.success_is_an_answer;
            if (UnconfirmedNumber(group, code, record)) {
                code = ReadNumberInfo(m_session, &record.nNumericInfo);
                success_is_an_answer = true;
            }
            const bool answered_before = m_report.answered;
            Account(code, success_is_an_answer);
            group.store(record, code, m_report);
            if (code == RC_ERR_NO_RESPONSE && answered_before) {
                m_report.unanswered.push_back(group.part);
            } else if (code != RC_SUCCESS) {
                Fail(group.part, code);
            }
        }
    }

    void ReadDeviceId() {
        if (Stopped()) {
            m_report.identity.device_id.code = m_stop;
            Fail("device_id", m_stop, true);
            return;
        }
        int32_t id = 0;
        const bool answered_before = m_report.answered;
        const int32_t code = ReadDeviceIdChecked(m_session, &id);
        Account(code);
        Store(m_report.identity.device_id, code, id);
        if (code == RC_ERR_NO_RESPONSE && answered_before) {
            m_report.unanswered.push_back("device_id");
        } else if (code != RC_SUCCESS) {
            Fail("device_id", code);
        }
    }

    void ReadCounters() {
        for (const CounterName* counter : m_counters) {
            if (Stopped()) {
                Fail("counters", m_stop, true);
                return;
            }
            ReadCounter(*counter);
        }
    }

    void ReadCounter(const CounterName& counter) {
        MaintenanceCounterRecord record = {};
        record.nRequestFlags = counter.request_bit;
        const bool answered_before = m_report.answered;
        const int32_t code =
            m_session.Outcome(GetMaintenanceCounterValue(m_session.handle(), &record));
        Account(code);
        // Only silence says the device lacks it: a reply that was no number (cut, garbled, a
        // stream without end) is a failed read, and the device may well have the counter.
        const bool lacks_it = code == RC_ERR_NO_RESPONSE && answered_before;
        if (lacks_it) {
            m_report.lacking.push_back({&counter, 0, 0, code});
            return;
        }
        m_report.counters.push_back(
            {&counter, record.*counter.current, record.*counter.cumulative, code});
        if (code != RC_SUCCESS) Fail(counter.cli_name, code);
    }

    DeviceSession& m_session;
    const CollectOptions& m_options;
    DeviceReport& m_report;
    std::vector<const CounterName*> m_counters;
    size_t m_steps = 1;
    size_t m_step = 0;
    int m_shown = -1;
    int m_silent = 0;
    int32_t m_stop = kNotRead;  // the code that ended the visit early
};

}  // namespace

std::string UriScheme(const std::string& uri) {
    const size_t colon = uri.find(':');
    return colon == std::string::npos ? std::string() : uri.substr(0, colon);
}

bool DeviceReport::Unanswered(const std::string& part) const {
    return std::find(unanswered.begin(), unanswered.end(), part) != unanswered.end();
}

bool DeviceReport::NotTried(const std::string& part) const {
    return std::any_of(failures.begin(), failures.end(), [&](const FailedPart& failure) {
        return failure.not_tried && failure.part == part;
    });
}

DeviceReport CollectReport(const std::string& uri, const CollectOptions& options) {
    DeviceReport report;
    const Clock::time_point start = Clock::now();
    try {
        report.uri = uri;
        SessionOptions session_options;
        session_options.deadline = options.deadline;
        session_options.wrap_port = options.wrap_port;
        session_options.answer_wait = options.answer_wait;
        Result<std::unique_ptr<DeviceSession>> session = DeviceSession::Open(uri, session_options);
        if (!session) {
            report.open_error = session.Error();
            report.transport = UriScheme(uri);
        } else {
            report.opened = true;
            report.transport = (*session)->port().Transport();
            Collector(**session, options, report).Run();
        }
    } catch (const std::exception& e) {
        report.failures.push_back({"internal", RC_ERR_UNKNOWN, false});
        if (!report.opened) report.open_error = e.what();
    } catch (...) {
        report.failures.push_back({"internal", RC_ERR_UNKNOWN, false});
    }
    const Clock::time_point end = Clock::now();
    report.duration = end - start;
    report.deadline_passed = end >= options.deadline;
    return report;
}

}  // namespace prninfo::cli
