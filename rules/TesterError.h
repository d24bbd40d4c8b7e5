#pragma once

#include <stdexcept>
#include <string>

// An error that ends the handler it is raised in; the handler guard shows its message in the
// standard error box. Any text that can give a std::string (a QString among them) makes one, so
// the pure code and the Qt code raise the same error.
class TesterError : public std::runtime_error
{
public:
    explicit TesterError(const std::string& message)
        : std::runtime_error(message)
    {
    }
    template <typename Text>
    requires requires(const Text& text)
    {
        {
            text.toStdString()
            } -> std::convertible_to<std::string>;
    }
    explicit TesterError(const Text& message)
        : std::runtime_error(message.toStdString())
    {
    }
};
