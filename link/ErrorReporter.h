#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

// Collects the error texts of a component, oldest first, so that it can say later what went wrong.
// Every operation may be called from any thread. The list does not travel with copies: a copy of
// the owner starts with an empty list of its own.
class ErrorReporter
{
public:
    ErrorReporter() = default;
    ErrorReporter (const ErrorReporter&) {}
    ErrorReporter& operator= (const ErrorReporter&) { return *this; }
    virtual ~ErrorReporter() = default;

    // The newest text, or "-" when there is none.
    std::string getLastError() const;
    std::vector<std::string> getErrors() const;

    // Logs the text (as plain text) and appends it.
    void reportError (const std::string& text);
    // Reports what () of a std::exception as reportError does; nothing for an empty pointer. An
    // exception of any other type is rethrown to the caller.
    void reportException (std::exception_ptr exception);
    void clearErrors();

    // Logs "<name>: no errors", or "<name> errors:" and one "\t<index>: <text>" line per text.
    void dumpErrors (const std::string& name) const;

protected:
    // Replaces this list by a copy of another's (for a snapshot of the owner).
    void copyErrorsFrom (const ErrorReporter& other);

private:
    mutable std::mutex mutex;
    std::vector<std::string> errors;
};
