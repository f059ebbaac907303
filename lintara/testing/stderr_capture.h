// stderr_capture.h - standard error caught in a file, for the trace checks.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lt {

// Standard error goes to a file while this lives; Text() reads what was written so far.
class CStderrCapture {
public:
    CStderrCapture() {
        std::fflush(stderr);
        m_saved = ::dup(2);
        char path[] = "/tmp/lintara-stderr-XXXXXX";
        m_fd = ::mkstemp(path);
        ::unlink(path);
        ::dup2(m_fd, 2);
    }
    ~CStderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_fd);
    }
    std::string Text() const {
        std::fflush(stderr);
        std::string s;
        char buf[4096];
        off_t off = 0;
        ssize_t n;
        while ((n = ::pread(m_fd, buf, sizeof buf, off)) > 0) {
            s.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
        return s;
    }
    std::size_t CountOf(const std::string& text) const {
        std::string s = Text();
        std::size_t n = 0;
        for (auto pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + 1)) {
            ++n;
        }
        return n;
    }

private:
    int m_saved = -1;
    int m_fd = -1;
};

}  // namespace lt
