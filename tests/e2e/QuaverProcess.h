#pragma once

// One copy of Quaver (the quaver_node program) run by the end-to-end test
// as a child process with a settings directory of its own, driven through
// the commands that QuaverNode.cpp reads.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"

extern char** environ;

namespace e2e {

using testing_support::JsonValue;
using testing_support::WaitFor;

// What goes into the copy's settings file.
struct QuaverSettings {
    std::string user;
    std::string password = "secret";
    std::string port = "0"; // the data port; "0": none
    std::string connection = "7";
    std::string email;
    std::string shareDir;
    std::string downloadPath;
    std::string server;  // the directory server, host:port
    std::string index;   // the index server, host:port; empty: ask the directory server
    std::string hotlist; // name1,name2; empty: none
};

struct LogLine {
    std::string text;
    int red = 0;
    int green = 0;
    int blue = 0;
};

class QuaverProcess {
public:
    // home holds the settings directory "config" and the trace file.
    QuaverProcess(std::string name, std::string home)
        : name(std::move(name)), home(std::move(home)) {}

    ~QuaverProcess() {
        // A test that ended early may leave transfers running: no waiting
        // for them here.
        if (pid > 0)
            (void)QuitNow(std::chrono::seconds(20));
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        CloseFds();
    }

    // What went wrong with the copy, for failure messages: the command it
    // left unanswered (with its threads' stacks) or how it ended when nobody
    // asked it to; empty while it answers.
    const std::string& Trouble() const { return trouble; }

    QuaverProcess(const QuaverProcess&) = delete;
    QuaverProcess& operator=(const QuaverProcess&) = delete;

    std::string ConfigDir() const { return home + "/config"; }
    std::string TracePath() const { return home + "/traces.txt"; }

    void WriteSettings(const QuaverSettings& s) const {
        std::filesystem::create_directories(ConfigDir());
        std::ofstream file(ConfigDir() + "/Quaver.prefs", std::ios::binary | std::ios::trunc);
        file << "USER=" << s.user << "\nPASSWORD=" << s.password << "\nPORT=" << s.port
             << "\nCONNECTION=" << s.connection << "\nEMAIL=" << s.email
             << "\nSHAREDIR=" << s.shareDir << "\nDLPATH=" << s.downloadPath;
        if (!s.server.empty())
            file << "\nSERVER=" << s.server;
        if (!s.index.empty())
            file << "\nINDEX=" << s.index;
        if (!s.hotlist.empty())
            file << "\nHOTLIST=" << s.hotlist;
        file << "\n.";
    }

    // Starts the program and waits for its first answer.
    bool Start(const std::string& program) {
        std::vector<std::string> env;
        bool ubsanOptions = false;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            // Each copy keeps its files below its own home.
            if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_CACHE_HOME=", 0) == 0 ||
                entry.rfind("XDG_STATE_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
                entry.rfind("HOME=", 0) == 0)
                continue;
            ubsanOptions = ubsanOptions || entry.rfind("UBSAN_OPTIONS=", 0) == 0;
            env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + ConfigDir());
        env.push_back("XDG_CACHE_HOME=" + home + "/cache");
        env.push_back("HOME=" + home);
        // An undefined-behaviour report ends the copy, so its exit status shows it.
        if (!ubsanOptions)
            env.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");

        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        const std::string traces = TracePath();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(traces.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int status =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        startedPid = pid;
        pending.clear();
        unanswered = 0;
        endStatus.reset();
        if (status != 0) {
            pid = -1;
            CloseFds();
            return false;
        }
        const std::optional<JsonValue> ready = ReadReply("(start)", std::chrono::seconds(30));
        return ready && ready->Bool("ready");
    }

    // Sends one command line and returns the answer.
    std::optional<JsonValue> Command(const std::string& line,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (!Send(line))
            return std::nullopt;
        return ReadReply(line, timeout);
    }

    bool Ok(const std::string& line) {
        const std::optional<JsonValue> reply = Command(line);
        return reply && reply->Bool("ok");
    }

    std::vector<LogLine> Lines() {
        std::vector<LogLine> lines;
        const std::optional<JsonValue> reply = Command("log");
        const JsonValue* items = reply ? reply->Get("lines") : nullptr;
        if (items == nullptr)
            return lines;
        for (const JsonValue& item : items->items) {
            LogLine line;
            line.text = item.String("text");
            if (const JsonValue* color = item.Get("color"); color && color->items.size() == 3) {
                line.red = static_cast<int>(color->items[0].number);
                line.green = static_cast<int>(color->items[1].number);
                line.blue = static_cast<int>(color->items[2].number);
            }
            lines.push_back(std::move(line));
        }
        return lines;
    }

    long Count(const std::string& text) {
        long count = 0;
        for (const LogLine& line : Lines())
            count += line.text == text ? 1 : 0;
        return count;
    }

    // Waits until the log holds at least count lines that read text.
    bool WaitForLine(const std::string& text, long count = 1,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor([&] { return Count(text) >= count; }, timeout);
    }

    std::optional<LogLine> FindLine(const std::string& text) {
        for (const LogLine& line : Lines()) {
            if (line.text == text)
                return line;
        }
        return std::nullopt;
    }

    // Every log line, for failure messages, and what went wrong with the copy.
    std::string LogText() {
        std::string text;
        for (const LogLine& line : Lines())
            text += "  " + name + "| " + line.text + "\n";
        if (!trouble.empty())
            text += "  " + name + " is in trouble: " + trouble.substr(0, trouble.find('\n')) + "\n";
        return text;
    }

    // Once no transfer connects or moves as the quit check counts them (a
    // row's end reaches the transfer windows, the log and the files before
    // that count, and a quit while one runs asks the user first), closes the
    // main window and waits for the program to end; its exit status (128 +
    // the signal that ended it), or nothing when it did not end in time. A
    // copy that had already ended gives the status it ended with.
    std::optional<int> Quit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (pid <= 0)
            return endStatus;
        std::optional<JsonValue> running;
        // A copy that left a command unanswered is not asked more.
        if (unanswered == 0 &&
            !WaitFor(
                [&] {
                    running = Command("running");
                    return running && running->Int("downloads") == 0 &&
                           running->Int("uploads") == 0;
                },
                std::chrono::seconds(20)) &&
            running)
            Report("still had " + std::to_string(running->Int("downloads")) + " downloads and " +
                   std::to_string(running->Int("uploads")) + " uploads running when asked to quit");
        return QuitNow(timeout);
    }

    // Kills the program at once, as a power cut would end it for its files.
    void Kill() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Ended(status);
    }

    const std::string name;

private:
    // Quit without waiting for the transfers.
    std::optional<int> QuitNow(std::chrono::milliseconds timeout) {
        if (pid <= 0)
            return endStatus;
        (void)Send("quit");
        int status = 0;
        const bool ended = pid <= 0 || WaitFor(
                                           [&] {
                                               if (::waitpid(pid, &status, WNOHANG) != pid)
                                                   return false;
                                               Ended(status);
                                               return true;
                                           },
                                           timeout);
        if (!ended)
            Report("did not end within " + Seconds(timeout) + " of quit");
        return endStatus;
    }

    bool Send(const std::string& line) {
        if (in < 0)
            return false;
        const std::string text = line + "\n";
        if (::write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
            return true;
        ReportEnd(line);
        return false;
    }

    // The answer to command. Each command is answered by one line, in
    // order: the late answers to commands that timed out are skipped, so
    // that no answer is taken for another command's.
    std::optional<JsonValue> ReadReply(const std::string& command,
                                       std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (unanswered > 0) {
                    --unanswered;
                    continue;
                }
                return JsonValue::Parse(line);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (out < 0)
                return std::nullopt;
            if (left.count() <= 0) {
                ++unanswered;
                Report("did not answer \"" + command + "\" within " + Seconds(timeout));
                return std::nullopt;
            }
            pollfd pfd{out, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(out, buffer, sizeof buffer);
            if (got <= 0) {
                ReportEnd(command);
                return std::nullopt;
            }
            pending.append(buffer, static_cast<size_t>(got));
        }
    }

    static std::string Seconds(std::chrono::milliseconds span) {
        return std::to_string(span.count() / 1000) + " s";
    }

    // The copy closed its answers while command waited for one: it ended,
    // or is about to.
    void ReportEnd(const std::string& command) {
        int status = 0;
        pid_t ended = 0;
        if (pid > 0)
            (void)WaitFor(
                [&] {
                    ended = ::waitpid(pid, &status, WNOHANG);
                    return ended != 0;
                },
                std::chrono::seconds(5));
        std::string how = "closed its output";
        if (ended == pid) {
            how = WIFEXITED(status)
                      ? "ended with exit status " + std::to_string(WEXITSTATUS(status))
                      : "was killed by signal " + std::to_string(WTERMSIG(status));
            Ended(status);
        }
        Report(how + " while \"" + command + "\" waited for its answer");
    }

    void Ended(int status) {
        endStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        CloseFds();
    }

    // Keeps the first trouble, with the stacks of the copy's threads when it
    // still runs and gdb can show them, and prints it at once: a check that
    // fails later may not print the log.
    void Report(const std::string& what) {
        if (!trouble.empty())
            return;
        trouble = name + " (pid " + std::to_string(startedPid) + ") " + what + "\n";
        if (pid > 0 && std::system("command -v gdb >/dev/null 2>&1") == 0) {
            const std::string stacks = home + "/stacks.txt";
            const std::string command = "timeout 60 gdb -p " + std::to_string(pid) +
                                        " -batch -ex 'thread apply all bt' >'" + stacks +
                                        "' 2>&1 </dev/null";
            (void)std::system(command.c_str());
            std::ifstream file(stacks);
            trouble += std::string(std::istreambuf_iterator<char>(file), {});
        }
        std::cerr << "[ trouble  ] " << trouble << std::flush;
    }

    void CloseFds() {
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        in = out = -1;
    }

    std::string home;
    pid_t pid = -1;
    pid_t startedPid = -1;
    int in = -1;
    int out = -1;
    std::string pending;
    std::optional<int> endStatus;
    int unanswered = 0; // commands that timed out; their answers are still to come
    std::string trouble;
};

} // namespace e2e
