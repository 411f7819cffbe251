/*
 * Writes tab-separated result lines, builds strings, reads a monotonic clock and points file
 * descriptor 1 elsewhere for a while. The descriptor returned by quiet_stdout must go to
 * restore_stdout, which puts it back and closes it.
 */
#include "figures.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <iostream>

void print_figure(const std::string& what, const std::string& measured, const std::string& target,
                  const std::string& verdict)
{
    printf("figure\t%s\t%s\t%s\t%s\n", what.c_str(), measured.c_str(), target.c_str(), verdict.c_str());
    fflush(stdout);
}

std::string verdict_at_most(double measured, double target)
{
    // 0.0015 against 0.001 gives "missed: 1.50 x the target"; equality is met.
    if (measured <= target) return "met";
    return format("missed: %.2f x the target", measured / target);
}

std::string format(const char* pattern, ...)
{
    // Longer results are cut to 511 characters.
    char text[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

double now_s()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int quiet_stdout()
{
    std::cout.flush();
    fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    return saved;
}

void restore_stdout(int saved)
{
    // Flushed while descriptor 1 is still redirected, or buffered text would surface after the
    // switch.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
}
