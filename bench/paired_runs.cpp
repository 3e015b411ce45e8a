#include "paired_runs.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

RunResult RunOnce(const Command& command)
{
    RunResult r;
    int fds[2];
    if (command.argv.empty() || pipe(fds) != 0)
        return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        for (const std::string& e : command.env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : command.argv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char chunk[1 << 16];  // a pipe's size: a child that writes much waits on the reader less
    for (;;) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        r.out.append(chunk, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    r.faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    r.ms = elapsed.count();
    r.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) <= command.maxExitCode;
    if (r.ok && !command.reportedKey.empty()) {
        r.ms = Reported(r.out, command.reportedKey);
        r.ok = r.ms >= 0;
        if (r.ok && command.reportsSteadyClock) {
            const double startNs = static_cast<double>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
            r.ms = (r.ms - startNs) / 1e6;
            r.ok = r.ms > 0;
        }
    }
    return r;
}

double Reported(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return -1;
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

PairedResult RunPaired(const Command& a, const Command& b, int pairs)
{
    PairedResult p;
    RunOnce(a);
    RunOnce(b);
    std::vector<double> fa, fb, ratio, pa, pb, peakRatio, ca, cb, cpuRatio, na, nb;
    for (int i = 0; i < pairs; ++i) {
        RunResult ra = RunOnce(a);
        RunResult rb = RunOnce(b);
        if (!ra.ok || !rb.ok || rb.ms <= 0 || rb.peakMiB <= 0)
            return p;
        fa.push_back(ra.ms);
        fb.push_back(rb.ms);
        ratio.push_back(ra.ms / rb.ms);
        pa.push_back(ra.peakMiB);
        pb.push_back(rb.peakMiB);
        peakRatio.push_back(ra.peakMiB / rb.peakMiB);
        ca.push_back(ra.cpuMs);
        cb.push_back(rb.cpuMs);
        cpuRatio.push_back(rb.cpuMs > 0 ? ra.cpuMs / rb.cpuMs : 0);
        na.push_back(ra.faults);
        nb.push_back(rb.faults);
        p.lastA.push_back(std::move(ra));
        p.lastB.push_back(std::move(rb));
    }
    p.ok = pairs > 0;
    p.pairs = pairs;
    p.a = SpreadOf(fa);
    p.b = SpreadOf(fb);
    p.ratio = SpreadOf(ratio);
    p.peakA = SpreadOf(pa);
    p.peakB = SpreadOf(pb);
    p.peakRatio = SpreadOf(peakRatio);
    p.cpuA = SpreadOf(ca);
    p.cpuB = SpreadOf(cb);
    p.cpuRatio = SpreadOf(cpuRatio);
    p.faultsA = SpreadOf(na);
    p.faultsB = SpreadOf(nb);
    return p;
}

bool InPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(begin, end - begin)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}
