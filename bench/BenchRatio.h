#pragma once

// Runs the registered benchmarks and then prints, for every benchmark that has an anchor
// (a benchmark of the same name followed by "_Anchor"), the ratio of their real times per
// iteration: below 1 means the project's code is faster than its anchor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const std::string suffix = "_Anchor";
        for (const auto& [name, time] : times) {
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                continue;
            const auto anchor = times.find(name + suffix);
            if (anchor == times.end() || anchor->second <= 0)
                continue;
            std::printf("ratio %-40s %.2fx of its anchor\n", name.c_str(), time / anchor->second);
        }
    }

    std::map<std::string, double> times;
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
