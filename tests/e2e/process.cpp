/*
 * Starts a child process, gathers what it prints and how it ended, and gives the tests small
 * helpers for the files and text around such a run. Scripts and folders are made on disk first,
 * then the child is forked with two pipes that the parent drains until both close or the deadline
 * passes. The result goes back by value, and the text helpers pick lines and numbers out of its
 * output.
 */
#include "process.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace verdantia::e2e {

std::filesystem::path fresh_dir(const std::string& name, const std::string& prefix) {
    // The process id keeps test runs of two checkouts on one machine out of each other's folders.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / (prefix + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path write_file(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // child opens the path.
    std::ofstream(path) << text;
    return path;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    int out_fds[2], err_fds[2];
    if (pipe(out_fds) != 0) return result;
    if (pipe(err_fds) != 0) {
        close(out_fds[0]);
        close(out_fds[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
        return result;
    }
    // Everything here runs in the child alone, so the changes to environment, folder and limit
    // never reach the test process. Failures leave through _exit, which skips the exit handlers
    // and stdio buffers copied from the parent; they show up as exit code 126 for setup and 127
    // for a failed exec.
    if (pid == 0) {
        dup2(out_fds[1], STDOUT_FILENO);
        dup2(err_fds[1], STDERR_FILENO);
        for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
        for (const auto& [name, value] : options.env) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
        if (options.file_size_limit) {
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, and a relative argv[0] is resolved after the chdir above.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(out_fds[1]);
    close(err_fds[1]);
    // Both pipes are watched at once: reading one to its end first could leave the child blocked
    // on the other, full one.
    pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[4096];
    using Clock = std::chrono::steady_clock;
    const std::optional<Clock::time_point> until =
        options.deadline ? std::optional(Clock::now() + *options.deadline) : std::nullopt;
    while (open_count > 0) {
        int wait_ms = -1;
        if (until) {
            // Rounds down to whole milliseconds: 1500.7 ms left waits 1500, and 0.7 ms left counts
            // as expired.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
            if (left <= 0) {
                result.timed_out = true;
                kill(pid, SIGKILL);
                break;
            }
            wait_ms = static_cast<int>(left);
        }
        const int ready = poll(fds, 2, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, and the cleanup after the loop does too.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // Reaps the child after a kill as well; a timed-out run then normally has signal SIGKILL and
    // exit_code still -1.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.output = result.out + result.err;
    return result;
}

std::vector<std::string> lines_starting(const std::string& out, const std::string& start) {
    std::vector<std::string> lines;
    // Hits inside a line are skipped: for "ab" in "ab\nxab\nab" the finds are at 0, 4 and 7, and 4
    // is dropped. A last line without a line end is taken whole, as substr clamps the length.
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1))
        if (at == 0 || out[at - 1] == '\n') lines.push_back(out.substr(at, out.find('\n', at) - at));
    return lines;
}

ProcessResult run_headless_script(const std::filesystem::path& dir, const std::string& script,
                                  const std::vector<std::string>& args) {
    const std::filesystem::path path = write_file(dir / "script.txt", script);
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--scenario",
                                     path.string(),    "--data-dir", (dir / "data").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

void expect_each_line_refused(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const ProcessResult r = run_headless_script(dir, line + "\n");
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    }
}

std::vector<int> moss_counts(const std::string& out) {
    std::vector<int> counts;
    for (const std::string& line : lines_starting(out, "Sim Tick:")) {
        const size_t at = line.find("Moss: ");
        // A line without the field gives -1, so counts stay matched to telemetry lines; stoi stops
        // at the first non-digit, so "Moss: 12 | " gives 12.
        counts.push_back(at == std::string::npos ? -1 : std::stoi(line.substr(at + 6)));
    }
    return counts;
}

}  // namespace verdantia::e2e
