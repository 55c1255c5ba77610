#pragma once
// Google Benchmark's console output, plus the ratios between named benchmarks
// that the performance targets are stated in. With repetitions, the median of
// each benchmark is compared; otherwise its single run. The target is judged on
// wall-clock time; the CPU-time ratio beside it shows whether a busy machine
// skewed the comparison.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Ratio
    {
        std::string numerator;
        std::string denominator;
        double target; // the numerator may take at most this many times the denominator
    };

    // Plain text: the output is meant for logs and documents, where colour codes are noise.
    explicit RatioReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(OO_Tabular)
        , ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Times times{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = times;
            else if (run.run_type == Run::RT_Iteration && !medians.count(name))
                singles[name] = times;
        }
    }

    // Prints every ratio whose two sides ran; returns false if one missed its target.
    bool printRatios() const
    {
        bool allMet = true;
        for (const Ratio &r : ratios) {
            const Times *num = find(r.numerator);
            const Times *den = find(r.denominator);
            if (!num || !den || den->real <= 0 || den->cpu <= 0)
                continue;
            const double ratio = num->real / den->real;
            const bool met = ratio <= r.target;
            allMet = allMet && met;
            std::printf("%s / %s = %.2f (target at most %.2f: %s); CPU-time ratio %.2f\n", r.numerator.c_str(),
                        r.denominator.c_str(), ratio, r.target, met ? "met" : "MISSED", num->cpu / den->cpu);
        }
        return allMet;
    }

private:
    struct Times
    {
        double real = 0; // seconds
        double cpu = 0;
    };

    const Times *find(const std::string &name) const
    {
        if (auto it = medians.find(name); it != medians.end())
            return &it->second;
        if (auto it = singles.find(name); it != singles.end())
            return &it->second;
        return nullptr;
    }

    std::vector<Ratio> ratios;
    std::map<std::string, Times> medians;
    std::map<std::string, Times> singles;
};
