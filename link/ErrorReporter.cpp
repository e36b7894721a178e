/*
 * Keeps a mutex-guarded list of error texts and mirrors each new one to the debug log. Exceptions
 * are reduced to their text and take the same path through reportError. Logging happens outside
 * the lock, so a log sink may query the same reporter without deadlock.
 */
#include "link/ErrorReporter.h"

#include "link/DebugLog.h"

std::string ErrorReporter::getLastError() const
{
    const std::scoped_lock lock (mutex);
    return errors.empty() ? std::string ("-") : errors.back();
}

std::vector<std::string> ErrorReporter::getErrors() const
{
    const std::scoped_lock lock (mutex);
    return errors;
}

void ErrorReporter::reportError (const std::string& text)
{
    debugLog ("%s", text.c_str());
    const std::scoped_lock lock (mutex);
    errors.push_back (text);
}

void ErrorReporter::reportException (std::exception_ptr exception)
{
    if (exception == nullptr)
        return;

    try
    {
        std::rethrow_exception (exception);
    }
    catch (const std::exception& e)
    {
        reportError (e.what());
    }
}

void ErrorReporter::clearErrors()
{
    const std::scoped_lock lock (mutex);
    errors.clear();
}

void ErrorReporter::dumpErrors (const std::string& name) const
{
    // Works on a snapshot, so errors reported during the dump are not part of it.
    const auto copy = getErrors();
    if (copy.empty())
    {
        debugLog ("%s: no errors", name.c_str());
        return;
    }

    debugLog ("%s errors:", name.c_str());
    for (size_t i = 0; i < copy.size(); ++i)
        debugLog ("\t%d: %s", static_cast<int> (i), copy[i].c_str());
}

void ErrorReporter::copyErrorsFrom (const ErrorReporter& other)
{
    if (&other == this)
        return;
    // The other list is copied before this mutex is taken. The two locks are never held together,
    // so two reporters copying from each other cannot deadlock.
    auto copy = other.getErrors();
    const std::scoped_lock lock (mutex);
    errors = std::move (copy);
}
