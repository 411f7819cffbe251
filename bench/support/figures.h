// The figures a benchmark program hands to scripts/bench.sh: one line each,
// "figure<TAB>what<TAB>measured<TAB>target<TAB>verdict", printed after the
// benchmark table so that the runner can gather them into one summary.
#pragma once

#include <string>

// "" for a figure without a target.
void print_figure(const std::string& what, const std::string& measured, const std::string& target = "",
                  const std::string& verdict = "");
// "met", or "missed: N x the target" for a figure that should stay at or below the target.
std::string verdict_at_most(double measured, double target);
// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Steady wall clock, seconds.
double now_s();

// Sends standard output to /dev/null until restore_stdout: the loaders print
// their measurement line on every load, which would break up the table.
int quiet_stdout();
void restore_stdout(int saved);
