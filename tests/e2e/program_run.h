// One run of an external program as a child of the test, with the arguments
// and environment the test chooses and its standard output and error
// collected on pipes.
//
// A traced run starts under ptrace and is held before its first instruction,
// so that the test can stop it at the entry of one of its own functions (a
// software breakpoint on a symbol of its ELF symbol table), look at the
// world while it stands still, and let it go on. Only the main thread of the
// child is traced, so breakpoints belong on functions only it calls. The
// breakpoint code is x86-64 Linux only, like the machines the tests run on.
//
// A child starts as from a user's shell, whatever this process inherited:
// the default action for SIGINT and SIGTERM (a background job of a
// non-interactive shell would otherwise pass SIGINT on ignored), and no
// signal blocked.
//
// Every wait has a deadline; a child still alive when its ProgramRun goes
// away is killed, and children die with the test process (PDEATHSIG), so a
// failing test leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

using Environment = std::map<std::string, std::string>;

// This process's own environment, as a starting point for a child's.
Environment CurrentEnvironment();

struct Launch {
    std::string path;
    std::vector<std::string> args;  // after argv[0], which is `path`
    Environment env;
    bool traced = false;
    int passFd = -1;  // a descriptor the child inherits as it is, or -1
    // Unlike a start from a user's shell: signals the child starts with
    // ignored (as a background job of a script has SIGINT), standard
    // descriptors it starts with closed, and a file its standard output is
    // opened on instead of the pipe the test reads (/dev/full, say).
    std::vector<int> ignored{};
    std::vector<int> closed{};
    std::string outputFile{};
};

struct Outcome {
    bool exited = false;  // ended by exit or return from main
    int status = -1;      // exit status when `exited`
    int signal = 0;       // the signal that ended it otherwise
    bool timedOut = false;
    std::string out;
    std::string err;
};

class ProgramRun {
public:
    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun();

    // False, with `error` set, when the child could not be started.
    bool Start(const Launch& launch);

    // Traced runs: lets the child run until it enters the function named by
    // the (mangled) `symbol` for the `calls`-th time from now, and leaves it
    // stopped there, before the function's first instruction, with its code
    // as it was. False when it ended first (the outcome is kept for Finish),
    // or on an error, or after `limit`.
    bool RunToCall(const char* symbol, int calls, std::chrono::milliseconds limit);

    // Traced runs, while stopped: lets the child go on untraced, as if it had
    // been started without a tracer.
    bool Detach();

    void Signal(int signal) const;
    // Started and not ended: also false once the child has ended unseen
    // (its end is kept for Finish).
    bool Running() const;
    // The child's resident memory in bytes, from /proc; 0 if it cannot be read.
    long ResidentBytes() const;
    // What the child's descriptor `fd` is open on, from /proc ("/dev/null",
    // "socket:[...]"); "" if it is closed.
    std::string OpenOn(int fd) const;

    // Waits until the child ends, killing it after `limit` (timedOut), and
    // returns how it ended and all it wrote.
    Outcome Finish(std::chrono::milliseconds limit);

    std::string error;  // why the last failing call failed

private:
    bool WaitForChange(int& wstatus, std::chrono::steady_clock::time_point deadline);
    bool RunToTrap(std::uintptr_t address, std::chrono::steady_clock::time_point deadline);
    bool StepOverStop(std::chrono::steady_clock::time_point deadline);
    bool Fault(const std::string& what);
    // Started, and its end not yet collected: it may still run.
    bool Uncollected() const { return pid > 0 && !ended; }
    void Ended(int wstatus);
    std::uintptr_t Resolve(const char* symbol);

    pid_t pid = -1;
    std::string path;
    bool traced = false;
    bool ended = false;
    std::uintptr_t loadBias = 0;  // where the executable is mapped, for PIE
    std::vector<char> image;      // the program's file, for its symbol table
    std::uintptr_t heldAt = 0;    // the breakpoint address the child stands on
    int pendingSignal = 0;        // the child's own signal, to deliver when it goes on
    Outcome outcome;
    std::thread readers[2];
};
