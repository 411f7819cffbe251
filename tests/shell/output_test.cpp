// The writer of the program's lines, in child processes of the test's own
// whose standard output and error are pipes the test reads as slowly, or as
// little, as a real reader might.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <raylib.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

#include "fatal.h"
#include "output.h"
#include "process.h"

// Written straight to standard error, past the writer: the child's word that
// it got there.
static void say_directly(const char* text)
{
    if (write(STDERR_FILENO, text, strlen(text)) < 0) _exit(3);
}

// A numbered line whose length follows from its number, so that a line cut
// or run into another shows.
static std::string numbered_line(const char* tag, int number)
{
    char head[32];
    snprintf(head, sizeof head, "%s %06d ", tag, number);
    return head + std::string((size_t)(number * 7 % 113), 'x');
}

// Number of a whole numbered line of `tag`, or -1.
static int number_of(const std::string& line, const char* tag)
{
    char seen_tag[8];
    int number = -1;
    if (sscanf(line.c_str(), "%7s %d ", seen_tag, &number) != 2 || std::string(seen_tag) != tag) return -1;
    return line == numbered_line(tag, number) ? number : -1;
}

// How many lines a note says were dropped in its place, or -1.
static long dropped_of(const std::string& line)
{
    long count = -1;
    char rest[64] = "";
    if (sscanf(line.c_str(), "output: %ld line%63[^\n]", &count, rest) != 2) return -1;
    const std::string expected = count == 1 ? " dropped here, the reader fell behind"
                                            : "s dropped here, the reader fell behind";
    return std::string(rest) == expected ? count : -1;
}

static std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "a line without its end";
    return lines;
}

// Reads the child's standard output a little at a time, pausing between
// reads, until it ends; standard error as it comes.
static void read_slowly(Child* child, size_t bytes_a_read, int pause_us)
{
    while (child->out_fd >= 0) {
        read_child_err(child, 0);
        pollfd ready = {child->out_fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1) continue;
        char buffer[4096];
        const ssize_t n = read(child->out_fd, buffer, std::min(bytes_a_read, sizeof buffer));
        if (n > 0) {
            child->out.append(buffer, (size_t)n);
        } else {
            close(child->out_fd);
            child->out_fd = -1;
        }
        usleep((useconds_t)pause_us);
    }
}

// Waits for the child to end reading only its standard error; its status,
// or -1 on timeout.
static int wait_reading_stderr(Child* child, double timeout_s)
{
    const int64_t deadline = monotonic_ns() + (int64_t)(timeout_s * 1e9);
    for (;;) {
        int status = 0;
        if (waitpid(child->pid, &status, WNOHANG) == child->pid) {
            while (child->err_fd >= 0) read_child_err(child, 1);
            child->pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (monotonic_ns() > deadline) return -1;
        read_child_err(child, 0.02);
    }
}

// A reader far slower than the lines: whole lines in order, the newest kept,
// and in each gap a note with exactly the number of lines missing there.
TEST(Writer, AReaderThatLagsGetsWholeLinesInOrderAndTheCountOfThoseDropped)
{
    const int LINES = 6000;
    Child child = fork_child({}, [] {
        output_start();
        // Slow enough for the writer to take the first lines before the
        // queue is full.
        for (int i = 0; i < LINES; i++) {
            output_line(STANDARD_OUTPUT, numbered_line("line", i).c_str());
            usleep(20);
        }
        say_directly("all queued\n");
        output_finish();
    });
    ASSERT_GT(child.pid, 0);
    // Nothing read until every line is queued, so that the reader falls
    // behind however the machine's load paces the two: the lines are many
    // times what the pipe and the queue hold.
    const int64_t deadline = monotonic_ns() + 60000000000;
    while (child.err.find("all queued\n") == std::string::npos && child.err_fd >= 0 && monotonic_ns() < deadline)
        read_child_err(&child, 0.1);
    ASSERT_EQ(child.err, "all queued\n");
    read_slowly(&child, 1000, 2000);
    ASSERT_EQ(wait_child(&child, 60), 0) << child.err;
    EXPECT_EQ(child.err, "all queued\n");

    const std::vector<std::string> lines = lines_of(child.out);
    int last = -1;
    long dropped_here = 0, notes = 0, dropped = 0, seen = 0;
    for (const std::string& line : lines) {
        const long count = dropped_of(line);
        if (count > 0) {
            // A gap that grew while its note was being written has a second.
            dropped_here += count;
            notes++;
            dropped += count;
            continue;
        }
        const int number = number_of(line, "line");
        ASSERT_GE(number, 0) << "not a whole line: " << line;
        EXPECT_EQ(number - last - 1, dropped_here) << "at line " << number;
        last = number;
        dropped_here = 0;
        seen++;
    }
    EXPECT_GT(notes, 0) << "the reader never fell behind";
    EXPECT_EQ(last, LINES - 1) << "the newest line was not kept";
    EXPECT_EQ(seen + dropped, LINES);
    printf("%ld lines read, %ld dropped in %ld gaps\n", seen, dropped, notes);
}

// Two threads at once: each line whole, each thread's in its order.
TEST(Writer, LinesFromTwoThreadsStayWhole)
{
    const int LINES = 3000;
    Child child = fork_child({}, [] {
        output_start();
        auto lines_of_tag = [](const char* tag) {
            for (int i = 0; i < LINES; i++) {
                output_line(STANDARD_OUTPUT, numbered_line(tag, i).c_str());
                usleep(10);
            }
        };
        std::thread a(lines_of_tag, "first"), b(lines_of_tag, "second");
        a.join();
        b.join();
        output_finish();
    });
    ASSERT_GT(child.pid, 0);
    read_slowly(&child, 4096, 0);
    ASSERT_EQ(wait_child(&child, 60), 0) << child.err;
    int last_first = -1, last_second = -1;
    for (const std::string& line : lines_of(child.out)) {
        if (dropped_of(line) > 0) continue;
        const int first = number_of(line, "first"), second = number_of(line, "second");
        ASSERT_TRUE(first >= 0 || second >= 0) << "not a whole line: " << line;
        int& last = first >= 0 ? last_first : last_second;
        EXPECT_GT(first >= 0 ? first : second, last) << line;
        last = first >= 0 ? first : second;
    }
    EXPECT_GE(last_first, 0);
    EXPECT_GE(last_second, 0);
}

// A reader of both streams in one pipe (2>&1) gets them in the order they
// were said.
TEST(Writer, BothStreamsInOnePipeKeepTheOrderOfTheirLines)
{
    const int LINES = 4000;
    Child child = fork_child({}, [] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        output_start();
        for (int i = 0; i < LINES; i++)
            output_line(i % 3 == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, numbered_line("line", i).c_str());
        output_finish();
    });
    ASSERT_GT(child.pid, 0);
    read_slowly(&child, 4096, 100);
    ASSERT_EQ(wait_child(&child, 60), 0);
    int last = -1;
    for (const std::string& line : lines_of(child.out)) {
        if (dropped_of(line) > 0) continue;
        const int number = number_of(line, "line");
        ASSERT_GT(number, last) << "not whole, or out of order: " << line;
        last = number;
    }
    EXPECT_EQ(last, LINES - 1);
}

// Nobody reads standard output and its pipe is full: queuing goes on, and
// standard error is written as before.
TEST(Writer, AFullPipeNobodyReadsStopsNoCaller)
{
    Child child = fork_child({}, [] {
        if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096) != 4096) _exit(3);
        output_start();
        for (int i = 0; i < 20000; i++) output_line(STANDARD_OUTPUT, numbered_line("line", i).c_str());
        say_directly("all queued\n");
        output_line(STANDARD_ERROR, "a line on standard error");
        pause();
    });
    ASSERT_GT(child.pid, 0);
    const int64_t give_up = monotonic_ns() + 60 * 1000000000LL;
    while (child.err.find("a line on standard error\n") == std::string::npos && monotonic_ns() < give_up)
        read_child_err(&child, 0.1);
    EXPECT_EQ(child.err, "all queued\na line on standard error\n");
    kill_child(&child);
}

// The reader of standard output goes: the process goes on, standard error
// too, and ends with its own status.
TEST(Writer, AReaderThatGoesEndsOnlyTheWritesToItsStream)
{
    Child child = fork_child({}, [] {
        output_start();
        output_line(STANDARD_OUTPUT, "first");
        // Until the reader has closed its end.
        for (;;) {
            pollfd fd = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&fd, 1, -1) == 1 && (fd.revents & POLLERR)) break;
        }
        for (int i = 0; i < 100; i++) output_line(STANDARD_OUTPUT, numbered_line("line", i).c_str());
        output_line(STANDARD_ERROR, "still here");
        output_finish();
        _exit(7);
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_for_line(&child, "first", 30), "first");
    close(child.out_fd);
    child.out_fd = -1;
    EXPECT_EQ(wait_child(&child, 30), 7) << "128 + 13 is SIGPIPE";
    EXPECT_EQ(child.err, "still here\n");
}

// A fatal stop: the lines before it reach a reader that takes them late, and
// its own line follows on standard error.
TEST(Writer, AFatalStopWritesTheLinesBeforeItToAReaderThatTakesThem)
{
    const int LINES = 150;  // about 10 KB: more than the pipe holds, less than pipe and queue
    Child child = fork_child({}, [] {
        if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096) != 4096) _exit(3);
        output_start();
        for (int i = 0; i < LINES; i++) output_line(STANDARD_OUTPUT, numbered_line("line", i).c_str());
        fatal("stopped after %d lines", LINES);
    });
    ASSERT_GT(child.pid, 0);
    // Less than the writer's patience.
    usleep(300000);
    read_slowly(&child, 4096, 0);
    ASSERT_EQ(wait_child(&child, 30), 1) << child.err;
    std::string expected;
    for (int i = 0; i < LINES; i++) expected += numbered_line("line", i) + "\n";
    EXPECT_EQ(child.out, expected);
    EXPECT_EQ(child.err, "stopped after 150 lines\n");
}

// A fatal stop while standard output's pipe is full and nobody reads it:
// standard error gets the lines queued for it and the fatal line, and the
// process ends after the writer's patience instead of waiting for ever.
TEST(Writer, AFatalStopDoesNotWaitForAReaderThatTakesNothing)
{
    Child child = fork_child({}, [] {
        if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096) != 4096) _exit(3);
        output_start();
        for (int i = 0; i < 3000; i++) output_line(STANDARD_OUTPUT, numbered_line("line", i).c_str());
        output_line(STANDARD_ERROR, "before the stop");
        fatal("the stop");
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_reading_stderr(&child, 30), 1) << "still waiting after 30 s";
    EXPECT_EQ(child.err, "before the stop\nthe stop\n");
    kill_child(&child);
}

// raylib's log keeps its own form and its default level.
TEST(Writer, RaylibsLogComesThroughInItsOwnForm)
{
    Child child = fork_child({}, [] {
        output_start();
        TraceLog(LOG_INFO, "SYSTEM: %d of %s", 3, "these");
        TraceLog(LOG_DEBUG, "below the default level");
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open file", "x.glb");
        output_finish();
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_child(&child, 30), 0) << child.err;
    EXPECT_EQ(child.out, "INFO: SYSTEM: 3 of these\nWARNING: FILEIO: [x.glb] Failed to open file\n");
}
