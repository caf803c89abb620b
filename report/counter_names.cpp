// SPDX-License-Identifier: Apache-2.0
#include "counter_names.h"

#include "nearest_word.h"

namespace prninfo::cli {

namespace {

using R = MaintenanceCounterRecord;

// One row ties a counter's spellings to its request bit, record fields and library calls, so
// lookups, messages and the report collector all work from the same data. Row order is also the
// order in which names are listed and, by default, counters are read. The printer's number is no
// unique key: micr-reads and asf both carry 60. The two MICR rows share their record fields, so
// they need separate requests to be told apart; the collector sends one request bit per record.
const std::vector<CounterName> kCounters = {
    {"machine-line-feeds", "machine_line_feeds", "machine line feeds", 22, MCF_MACHINE_LINE_FEED,
     &R::nMachineLineFeed, &R::nMachineLineFeedCumulative, GetMachineLineFeedCounter,
     ResetMachineLineFeedCounter},
    {"line-feeds", "line_feeds", "line feeds", 20, MCF_LINE_FEED, &R::nLineFeed,
     &R::nLineFeedCumulative, GetLineFeedCounter, ResetLineFeedCounter},
    {"auto-cuts", "auto_cuts", "auto-cuts", 50, MCF_AUTO_CUT, &R::nAutoCut, &R::nAutoCutCumulative,
     GetAutoCutCounter, ResetAutoCutCounter},
    {"head-energization", "head_energization", "head energization", 21, MCF_HEAD_ENERGIZATION,
     &R::nHeadEnergization, &R::nHeadEnergizationCumulative, GetHeadEnergizationCounter,
     ResetHeadEnergizationCounter},
    {"active-time", "active_time", "active time", 70, MCF_PRODUCT_ACTIVE_TIME,
     &R::nProductActiveTime, &R::nProductActiveTimeCumulative, GetProductActiveTimeCounter,
     ResetProductActiveTimeCounter},
    {"front-slip-chars", "front_slip_chars", "front slip characters", 11, MCF_FRONT_SLIP_CHAR,
     &R::nFrontSlipChar, &R::nFrontSlipCharCumulative, nullptr, ResetFrontSlipCharCounter},
    {"back-slip-chars", "back_slip_chars", "back slip characters", 41, MCF_BACK_SLIP_CHAR,
     &R::nBackSlipChar, &R::nBackSlipCharCumulative, nullptr, ResetBackSlipCharCounter},
    {"micr-reads", "micr_reads", "MICR reads", 60, MCF_READ_MICR, &R::nReadMicr,
     &R::nReadMicrCumulative, nullptr, ResetReadMicrCounter},
    {"asf", "asf", "ASF", 60, MCF_ASF, &R::nASF, &R::nASFCumulative, nullptr, ResetASFCounter},
    {"check-scans", "check_scans", "check scans", 61, MCF_CHECK_SCAN, &R::nCheckScan,
     &R::nCheckScanCumulative, nullptr, ResetCheckScanCounter},
    {"card-scans", "card_scans", "card scans", 62, MCF_CARD_SCAN, &R::nCardScan,
     &R::nCardScanCumulative, nullptr, ResetCardScanCounter},
    // The MICR counter of devices that number it 63; the library fills the same record fields.
    {"micr-reads-63", "micr_reads_63", "MICR reads (counter 63)", 63, MCF_READ_MICR_ORVIK,
     &R::nReadMicr, &R::nReadMicrCumulative, nullptr, ResetReadMicrCounterOrvik},
};

}  // namespace

// Returns the table itself, not a copy: the collector keeps pointers to its rows, and these stay
// valid because the vector is never changed.
const std::vector<CounterName>& CounterNames() {
    return kCounters;
}

// Compares the whole name and its case, so "line-feeds" is found but "Line-Feeds" or "line_feeds"
// gives null. The result points into the shared table and must not be freed.
const CounterName* FindCounter(const std::string& cli_name) {
    for (const CounterName& counter : kCounters) {
        if (cli_name == counter.cli_name) return &counter;
    }
    return nullptr;
}

std::string CounterNameList() {
    std::string list;
    for (const CounterName& counter : kCounters) {
        // The separator goes before every name except the first, so the list neither starts nor
        // ends with a comma.
        if (!list.empty()) list += ", ";
        list += counter.cli_name;
    }
    return list;
}

std::string UnknownCounterMessage(const std::string& cli_name) {
    if (FindCounter(cli_name) != nullptr) return std::string();
    std::vector<std::string> names;
    // Only command-line spellings are offered as candidates, so a suggested name is one
    // FindCounter accepts.
    for (const CounterName& counter : kCounters) names.push_back(counter.cli_name);
    const std::string nearest = NearestWord(cli_name, names);
    const std::string& shown = cli_name;
    // An empty nearest means there is nothing to suggest; the message then drops the question but
    // still lists the known names.
    if (!nearest.empty()) {
        return "unknown counter '" + shown + "'; did you mean '" + nearest +
               "'? (known: " + CounterNameList() + ")";
    }
    return "unknown counter '" + shown + "' (known: " + CounterNameList() + ")";
}

}  // namespace prninfo::cli
