#pragma once
// The one failure type of operations that change something or spend credits.
// It carries the human-readable message the windows show as it stands, and
// the call stack of where it was raised for the log.
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

class OperationError : public std::runtime_error {
public:
    explicit OperationError(const QString& message);
    explicit OperationError(const std::string& message);

    QString message() const { return QString::fromStdString(what()); }
    const std::string& stack() const { return _stack; }

private:
    std::string _stack;
};

namespace errors {

// The failure's type, message and (when known) call stack, as log detail lines.
QString describe(std::exception_ptr failure);

}  // namespace errors
