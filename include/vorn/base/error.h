// error.h - the one exception type of the engine.
//
// Malformed input that the system treats as fatal raises a CError carrying a
// constant message text ("error", "Variant type error", ...). It is caught only
// where a failure ends an operation (an image or mesh load) and at the top of
// main, which logs "FATAL: <text>" and exits with a non-zero status.
#pragma once

#include <exception>

namespace NVorn {

class CError : public std::exception {
public:
    // text must outlive the error (a string literal, or storage owned elsewhere
    // that lives until exit).
    explicit CError(const char* text) : m_text(text ? text : "") {}
    const char* what() const noexcept override { return m_text; }
    const char* Text() const { return m_text; }

private:
    const char* m_text;
};

// Raises a CError with a constant message text.
[[noreturn]] void Raise(const char* text);

} // namespace NVorn
