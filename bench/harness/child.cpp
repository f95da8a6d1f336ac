#include "child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<char*> pointers_to(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::optional<Child> Child::spawn(const std::string& path, const std::vector<std::string>& environment, int output_fd,
                                  const std::vector<std::string>& given) {
    // Everything the child needs is prepared before the fork, so that it only has to exec.
    std::vector<std::string> arguments{path};
    arguments.insert(arguments.end(), given.begin(), given.end());
    std::vector<std::string> variables = environment;
    const std::vector<char*> argv = pointers_to(arguments);
    const std::vector<char*> envp = pointers_to(variables);
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(output_fd, STDOUT_FILENO);
        dup2(output_fd, STDERR_FILENO);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return Child(pid);
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_reaped(std::exchange(other.m_reaped, true)) {}

Child::~Child() {
    if (m_pid > 0 && !m_reaped) stop();
}

bool Child::running() {
    if (m_reaped) return false;
    int status = 0;
    m_reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
    return !m_reaped;
}

void Child::stop() {
    kill(m_pid, SIGTERM);
    for (const auto deadline = Clock::now() + 2s; Clock::now() < deadline;) {
        if (!running()) return;
        std::this_thread::sleep_for(1ms);
    }
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_reaped = true;
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace bench
