#include "common/errors.h"

#include <typeinfo>

#include "platform/crash_handler.h"

OperationError::OperationError(const std::string& message)
    : std::runtime_error(message), _stack(crash_handler::current_stack(1)) {}

OperationError::OperationError(const QString& message) : OperationError(message.toStdString()) {}

namespace errors {

QString describe(std::exception_ptr failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const OperationError& e) {
        return QStringLiteral("OperationError: %1\nRaised at:\n%2")
            .arg(e.message(), QString::fromStdString(e.stack()).trimmed());
    } catch (const std::exception& e) {
        return QStringLiteral("%1: %2").arg(QString::fromStdString(crash_handler::demangle(typeid(e).name())),
                                            QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown failure (not a std::exception)");
    }
}

}  // namespace errors
