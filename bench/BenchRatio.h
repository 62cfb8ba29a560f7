#pragma once

// Runs the registered benchmarks and then prints, for every benchmark that has an anchor
// (a benchmark of the same name followed by "_Anchor", with the same arguments), the ratio of their real times per
// iteration: below 1 means the project's code is faster than its anchor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                entries.push_back({run.run_name.function_name, run.run_name.args, run.GetAdjustedRealTime()});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const std::string suffix = "_Anchor";
        for (const Entry& e : entries) {
            for (const Entry& anchor : entries) {
                if (anchor.function != e.function + suffix || anchor.args != e.args || anchor.time <= 0)
                    continue;
                const std::string name = e.args.empty() ? e.function : e.function + "/" + e.args;
                std::printf("ratio %-40s %.2fx of its anchor\n", name.c_str(), e.time / anchor.time);
                break;
            }
        }
    }

    struct Entry {
        std::string function;
        std::string args;
        double time = 0;
    };
    std::vector<Entry> entries;
};

inline int runWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    return 0;
}

} // namespace bench
