#pragma once
// Google Benchmark's console output, plus a verdict for the benchmarks that have a
// time budget a player could feel. With repetitions, the median of each benchmark is
// judged; otherwise its single run. Wall-clock time decides; the CPU time beside it
// shows whether a busy machine skewed the run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    struct Budget
    {
        std::string benchmark;
        double microseconds; // the most the benchmark may take
    };

    // Plain text: the output is meant for logs and documents, where colour codes are noise.
    explicit BudgetReporter(std::vector<Budget> budgets)
        : ConsoleReporter(OO_Tabular)
        , budgets(std::move(budgets))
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

    // Prints every budget whose benchmark ran; returns false if one was exceeded.
    bool printBudgets() const
    {
        bool allMet = true;
        for (const Budget &budget : budgets) {
            const Times *times = find(budget.benchmark);
            if (!times)
                continue;
            const double us = times->real * 1e6;
            const bool met = us <= budget.microseconds;
            allMet = allMet && met;
            std::printf("%s: %.1f µs (budget at most %.0f µs: %s); CPU %.1f µs\n", budget.benchmark.c_str(), us,
                        budget.microseconds, met ? "met" : "MISSED", times->cpu * 1e6);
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

    std::vector<Budget> budgets;
    std::map<std::string, Times> medians;
    std::map<std::string, Times> singles;
};
