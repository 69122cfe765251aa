#pragma once
// The console report of the roads benchmarks, closed by a summary table in Markdown: per road and
// project size the median of each counter over the repetitions (Google Benchmark's own median
// when only aggregates are reported), and why a road did not run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RoadsSummary : public benchmark::ConsoleReporter {
public:
    // The counters the table shows, in its column order, with their headings.
    struct Column {
        std::string counter;
        std::string heading;
    };

    explicit RoadsSummary(std::vector<Column> columns);

    void ReportRuns(const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    struct Entry {
        std::vector<std::map<std::string, double>> runs;  // one per repetition
        std::map<std::string, double> median;             // Google Benchmark's, when it gave one
        std::string label;                                // the floor the road is compared to
        std::string error;                                // why the road did not run
    };

    std::vector<Column> mColumns;
    std::vector<std::string> mOrder;  // benchmark names in the order they ran
    std::map<std::string, Entry> mEntries;
};
