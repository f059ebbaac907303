// settings.h - the platform's place for what the console remembers between runs: keys and
// values as UTF-8 text. A front end implements it (a configuration file, the registry);
// what is kept under which key, with its defaults and checks, is remembered.h's.
#pragma once

#include <optional>
#include <string>

class ISettings {
public:
    virtual ~ISettings() = default;

    // The value stored under the key ("port", "window/width"); nullopt when there is none.
    virtual std::optional<std::string> Read(const std::string& strKey) const = 0;
    virtual void Write(const std::string& strKey, const std::string& strValue) = 0;
    virtual void Remove(const std::string& strKey) = 0;
    // Makes what was written last; false when it could not be stored (nothing is half
    // written then).
    virtual bool Flush() = 0;
    // Why what was remembered could not all be read, or will not be stored (the operator is
    // told); empty when nothing went wrong.
    virtual std::string Problem() const { return {}; }
};
