// A program started by the harness, stopped when its owner goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

class Child {
public:
    // Starts path with the given environment ("NAME=value" items) and its output sent to output_fd,
    // with the arguments given.
    static std::optional<Child> spawn(const std::string& path, const std::vector<std::string>& environment,
                                      int output_fd, const std::vector<std::string>& arguments = {});

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }
    // False once the process has ended; it is reaped then.
    bool running();

private:
    explicit Child(pid_t pid) : m_pid(pid) {}
    // SIGTERM, and SIGKILL if that has not ended it soon.
    void stop();

    pid_t m_pid = -1;
    bool m_reaped = false;
};

// A file descriptor that closes itself.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace bench
