#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the handler it is raised in; the handler guard shows its message in the
// standard error box.
class TesterError : public std::runtime_error
{
public:
    explicit TesterError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};
