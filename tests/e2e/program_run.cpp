// ProgramRun: a child program on pipes, optionally traced; see program_run.h.
#include "program_run.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long INT3 = 0xCC;

// The 64-bit ELF header of `file`; false if it is not one.
bool ReadHeader(const std::vector<char>& file, Elf64_Ehdr& header) {
    if (file.size() < sizeof header) return false;
    std::memcpy(&header, file.data(), sizeof header);
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) <= file.size();
}

// The value of the function symbol `symbol` in the symbol table of `file`,
// as linked: 0 when there is none.
std::uintptr_t SymbolValue(const std::vector<char>& file, const char* symbol) {
    Elf64_Ehdr header;
    if (!ReadHeader(file, header)) return 0;
    const auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr table = section(i);
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header.e_shnum ||
            table.sh_offset + table.sh_size > file.size()) {
            continue;
        }
        const Elf64_Shdr names = section(table.sh_link);
        for (std::size_t at = table.sh_offset;
             at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym entry;
            std::memcpy(&entry, file.data() + at, sizeof entry);
            const std::size_t name = names.sh_offset + entry.st_name;
            if (ELF64_ST_TYPE(entry.st_info) == STT_FUNC && entry.st_value != 0 &&
                name < file.size() && std::strcmp(file.data() + name, symbol) == 0) {
                return entry.st_value;
            }
        }
    }
    return 0;
}

// Where the kernel put the program's entry point. The difference from the
// entry in the file is where a position-independent executable was loaded.
std::uintptr_t RunTimeEntry(pid_t pid) {
    std::ifstream auxv("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
    std::uint64_t pair[2];
    while (auxv.read(reinterpret_cast<char*>(pair), sizeof pair)) {
        if (pair[0] == AT_ENTRY) return pair[1];
        if (pair[0] == AT_NULL) break;
    }
    return 0;
}

std::string Errno(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Environment CurrentEnvironment() {
    Environment env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr) {
            env[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
        }
    }
    return env;
}

ProgramRun::~ProgramRun() {
    if (Uncollected()) {
        kill(pid, SIGKILL);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
    }
    for (std::thread& reader : readers) {
        if (reader.joinable()) reader.join();
    }
}

bool ProgramRun::Start(const Launch& launch) {
    path = launch.path;
    traced = launch.traced;
    // Everything the child needs is built before fork: after it, in a
    // process with threads, the child may only make async-signal-safe calls.
    std::vector<std::string> argStrings{launch.path};
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : launch.env) {
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    for (std::string& s : envStrings) {
        envp.push_back(s.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // Close-on-exec, so that no other child of the test holds a write end
    // open and keeps the readers from seeing the end of this one's output.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return Fault(Errno("pipe2"));
    const int outputFile =
        launch.outputFile.empty() ? -1 : open(launch.outputFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (!launch.outputFile.empty() && outputFile < 0) return Fault(Errno("open"));
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return Fault(Errno("fork"));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(outputFile >= 0 ? outputFile : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int sig : launch.ignored) {
            signal(sig, SIG_IGN);
        }
        for (const int fd : launch.closed) {
            close(fd);
        }
        if (launch.passFd >= 0) fcntl(launch.passFd, F_SETFD, 0);
        if (launch.traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (outputFile >= 0) close(outputFile);
    const int fds[2] = {out[0], err[0]};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    for (int i = 0; i < 2; ++i) {
        readers[i] = std::thread([fd = fds[i], sink = sinks[i]] {
            char chunk[4096];
            for (;;) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n > 0) {
                    sink->append(chunk, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
            close(fd);
        });
    }
    if (!traced) return true;

    // A traced child stops with SIGTRAP once execve has loaded the program.
    int wstatus = 0;
    if (!WaitForChange(wstatus, Clock::now() + std::chrono::seconds(10))) return false;
    if (!WIFSTOPPED(wstatus)) {
        Ended(wstatus);
        return Fault("the program ended before its first instruction");
    }
    // Should the test die, the kernel kills the child rather than leave it stopped.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL));
    image = ReadFile(path);
    Elf64_Ehdr header;
    if (!ReadHeader(image, header)) return Fault(path + " is not a 64-bit ELF program");
    loadBias = RunTimeEntry(pid) - header.e_entry;
    return true;
}

std::uintptr_t ProgramRun::Resolve(const char* symbol) {
    const std::uintptr_t value = SymbolValue(image, symbol);
    return value == 0 ? 0 : loadBias + value;
}

bool ProgramRun::RunToCall(const char* symbol, int calls, std::chrono::milliseconds limit) {
    if (!traced || !Uncollected()) return Fault("RunToCall needs a traced child that is stopped");
    const std::uintptr_t address = Resolve(symbol);
    if (address == 0) return Fault(std::string("no function symbol ") + symbol + " in " + path);
    const Clock::time_point deadline = Clock::now() + limit;
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, pid, address, nullptr);
    if (errno != 0) return Fault(Errno("PTRACE_PEEKTEXT"));
    const long trap = (code & ~0xFFL) | INT3;
    for (int hits = 0; hits < calls; ++hits) {
        // Standing on a breakpoint's entry: that call is counted already.
        if (heldAt != 0 && !StepOverStop(deadline)) return false;
        if (ptrace(PTRACE_POKETEXT, pid, address, trap) != 0) {
            return Fault(Errno("PTRACE_POKETEXT"));
        }
        if (!RunToTrap(address, deadline)) return false;
        if (ptrace(PTRACE_POKETEXT, pid, address, code) != 0) {
            return Fault(Errno("PTRACE_POKETEXT"));
        }
        heldAt = address;
    }
    return true;
}

// Lets the child run until it executes the trap at `address`, then puts it
// back on that entry, as if it had never trapped. Signals of the child's own
// are passed on.
bool ProgramRun::RunToTrap(std::uintptr_t address, Clock::time_point deadline) {
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long{pendingSignal}));
        pendingSignal = 0;
        int wstatus = 0;
        if (!WaitForChange(wstatus, deadline)) return false;
        if (!WIFSTOPPED(wstatus)) {
            Ended(wstatus);
            return false;
        }
        if (WSTOPSIG(wstatus) != SIGTRAP) {
            pendingSignal = WSTOPSIG(wstatus);
            continue;
        }
        user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (regs.rip - 1 != address) continue;
        regs.rip = address;
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        return true;
    }
}

// Executes the one instruction at the breakpoint the child stands on, its
// original code in place, so that a breakpoint can go back there. A signal
// that arrives meanwhile is held back until the step is done, so that the
// child does not run its handler and come back to the entry as a new call.
bool ProgramRun::StepOverStop(Clock::time_point deadline) {
    for (;;) {
        ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
        int wstatus = 0;
        if (!WaitForChange(wstatus, deadline)) return false;
        if (!WIFSTOPPED(wstatus)) {
            Ended(wstatus);
            return false;
        }
        if (WSTOPSIG(wstatus) == SIGTRAP) break;
        pendingSignal = WSTOPSIG(wstatus);
    }
    heldAt = 0;
    return true;
}

bool ProgramRun::Detach() {
    if (!traced || !Uncollected()) return Fault("Detach needs a traced child that is stopped");
    if (ptrace(PTRACE_DETACH, pid, nullptr, reinterpret_cast<void*>(long{pendingSignal})) != 0) {
        return Fault(Errno("PTRACE_DETACH"));
    }
    traced = false;
    heldAt = 0;
    pendingSignal = 0;
    return true;
}

void ProgramRun::Signal(int signal) const {
    if (Uncollected()) kill(pid, signal);
}

long ProgramRun::ResidentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    }
    return 0;
}

bool ProgramRun::Running() const {
    if (!Uncollected()) return false;
    // WNOWAIT leaves the ended child for Finish to collect.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != pid;
}

std::string ProgramRun::OpenOn(int fd) const {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

Outcome ProgramRun::Finish(std::chrono::milliseconds limit) {
    // A traced child that cannot be let go, not being stopped, is ended.
    if (traced && Uncollected() && !Detach()) kill(pid, SIGKILL);
    const Clock::time_point deadline = Clock::now() + limit;
    while (Uncollected()) {
        int wstatus = 0;
        if (!WaitForChange(wstatus, deadline)) {
            outcome.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
        if (!WIFSTOPPED(wstatus)) Ended(wstatus);
    }
    for (std::thread& reader : readers) {
        if (reader.joinable()) reader.join();
    }
    return outcome;
}

// Polls rather than blocks, so that every wait keeps its deadline; a stop
// of a traced child is seen within a tenth of a millisecond.
bool ProgramRun::WaitForChange(int& wstatus, Clock::time_point deadline) {
    for (;;) {
        const pid_t got = waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) return Fault(Errno("waitpid"));
        if (Clock::now() > deadline) return Fault("timed out waiting for the program");
        usleep(100);
    }
}

void ProgramRun::Ended(int wstatus) {
    ended = true;
    outcome.exited = WIFEXITED(wstatus);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
}

bool ProgramRun::Fault(const std::string& what) {
    error = what;
    return false;
}
