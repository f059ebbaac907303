// stderr_capture.h - standard error caught in a file, for the trace checks.
#pragma once

#include <cstdio>
#include <string>

#include "testing_native.h"  // the backend's own, from testing/<backend>/

namespace lt {

// Standard error goes to a file while this lives; Text() reads what was written so far.
class CStderrCapture {
public:
    CStderrCapture() { std::fflush(stderr); }
    ~CStderrCapture() { std::fflush(stderr); }
    CStderrCapture(const CStderrCapture&) = delete;
    CStderrCapture& operator=(const CStderrCapture&) = delete;

    std::string Text() const {
        std::fflush(stderr);
        return m_redirect.Text();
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
    CNativeStderrRedirect m_redirect;
};

}  // namespace lt
