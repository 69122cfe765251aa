/*
 * Gathers benchmark results while the normal console report runs on, then prints them as one
 * Markdown table. ReportRuns files each run under its function name, and a name met again adds to
 * the same entry; Finalize reads the entries in order of first sight and reduces each column to
 * one number. The table therefore holds only what was reported before Finalize.
 */
#include "RoadsSummary.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace {

std::map<std::string, double> valuesOf(const benchmark::UserCounters& counters) {
    std::map<std::string, double> values;
    for (const auto& [name, counter] : counters) {
        values[name] = counter.value;
    }
    return values;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the two middle
// values: 1, 3, 4, 10 gives 3.5. The list must not be empty, which Finalize checks first.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string formatted(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 1000 ? "%.0f" : "%.2f", value);
    return text;
}

}  // namespace

RoadsSummary::RoadsSummary(std::vector<Column> columns) : ConsoleReporter(OO_Tabular), mColumns(std::move(columns)) {}

void RoadsSummary::ReportRuns(const std::vector<Run>& reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        const std::string& name = run.run_name.function_name;
        // try_emplace leaves an existing entry untouched, so a name enters mOrder once, however
        // many runs bring it.
        auto [entry, added] = mEntries.try_emplace(name);
        if (added) {
            mOrder.push_back(name);
        }
        if (run.error_occurred) {
            entry->second.error = run.error_message;
        } else if (run.run_type == Run::RT_Iteration) {
            entry->second.runs.push_back(valuesOf(run.counters));
        } else if (run.aggregate_name == "median") {
            // Other aggregates, such as the mean, are dropped.
            entry->second.median = valuesOf(run.counters);
        }
        if (!run.report_label.empty()) {
            entry->second.label = run.report_label;
        }
    }
}

void RoadsSummary::Finalize() {
    std::ostream& out = GetOutputStream();
    out << "\nMedians per road and project size:\n\n| road | size | floor |";
    for (const Column& column : mColumns) {
        out << ' ' << column.heading << " |";
    }
    out << "\n|---|---|---|";
    for (size_t column = 0; column < mColumns.size(); ++column) {
        out << "---:|";
    }
    out << '\n';
    for (const std::string& name : mOrder) {
        const Entry& entry = mEntries.at(name);
        // The last slash parts road from size: "A/B/10" gives "A/B" and "10". Without a slash,
        // substr up to npos keeps the whole name.
        const size_t cut = name.rfind('/');
        out << "| " << name.substr(0, cut) << " | " << (cut == std::string::npos ? "" : name.substr(cut + 1)) << " | "
            << entry.label << " |";
        if (!entry.error.empty()) {
            out << " not run: " << entry.error << " |\n";
            continue;
        }
        for (const Column& column : mColumns) {
            std::vector<double> values;
            for (const auto& run : entry.runs) {
                if (const auto found = run.find(column.counter); found != run.end()) {
                    values.push_back(found->second);
                }
            }
            const auto median = entry.median.find(column.counter);
            // Values from single runs win over the reported median.
            if (!values.empty()) {
                out << ' ' << formatted(medianOf(values)) << " |";
            } else if (median != entry.median.end()) {
                out << ' ' << formatted(median->second) << " |";
            } else {
                out << " |";
            }
        }
        out << '\n';
    }
    out.flush();
}
