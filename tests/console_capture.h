// Captures what the library writes to the console (standard output), or
// what is written to another stream (standard error), while an instance is
// alive.
#ifndef QMDRV_TEST_CONSOLE_CAPTURE_H
#define QMDRV_TEST_CONSOLE_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class ConsoleCapture {
public:
    explicit ConsoleCapture(int target = STDOUT_FILENO) : target_(target) {
        std::fflush(stream());
        char path[] = "/tmp/qmdrv_console_XXXXXX";
        fd_ = mkstemp(path);
        unlink(path);
        saved_ = dup(target_);
        dup2(fd_, target_);
    }
    ~ConsoleCapture() { restore(); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Everything written since the capture began (or since the last clear()).
    std::string text() {
        std::fflush(stream());
        std::string out;
        off_t end = lseek(fd_, 0, SEEK_END);
        out.resize(static_cast<size_t>(end > start_ ? end - start_ : 0));
        if (!out.empty() && pread(fd_, out.data(), out.size(), start_) < 0)
            out.clear();
        return out;
    }
    void clear() {
        std::fflush(stream());
        start_ = lseek(fd_, 0, SEEK_END);
    }
    // Lines of the captured text, split at '\n'.
    std::vector<std::string> lines() {
        std::vector<std::string> v;
        std::string t = text(), cur;
        for (char c : t) {
            if (c == '\n') {
                v.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty())
            v.push_back(cur);
        return v;
    }
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stream());
        dup2(saved_, target_);
        close(saved_);
        close(fd_);
        saved_ = -1;
    }

private:
    std::FILE *stream() const { return target_ == STDERR_FILENO ? stderr : stdout; }

    int target_ = STDOUT_FILENO;
    int fd_ = -1;
    int saved_ = -1;
    off_t start_ = 0;
};

#endif
