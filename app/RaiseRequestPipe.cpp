#include "app/RaiseRequestPipe.h"

#include "link/DebugLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RaiseRequestPipe::RaiseRequestPipe (const juce::File& pipe, std::function<void()> callback)
    : path (pipe), onRequest (std::move (callback))
{
    const auto* name = path.getFullPathName().toRawUTF8();
    ::unlink (name); // one left by an earlier copy
    if (::mkfifo (name, 0600) != 0)
    {
        debugLog ("No pipe for requests to come forward (%s): %s\n", name, std::strerror (errno));
        return;
    }
    // Read and write: the pipe then always has a writer, so it never reports a hang-up between
    // requests, and a second start finds a reader.
    descriptor = ::open (name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        debugLog ("The pipe for requests to come forward cannot be opened (%s): %s\n", name, std::strerror (errno));
        ::unlink (name);
        return;
    }
    juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { readRequests(); });
}

RaiseRequestPipe::~RaiseRequestPipe()
{
    if (descriptor < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (descriptor);
    ::close (descriptor);
    ::unlink (path.getFullPathName().toRawUTF8());
}

void RaiseRequestPipe::readRequests()
{
    char bytes[64];
    bool requested = false;
    for (;;)
    {
        const auto n = ::read (descriptor, bytes, sizeof (bytes));
        if (n > 0)
            requested = true;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // drained (EAGAIN)
    }
    if (requested && onRequest)
        onRequest();
}

bool RaiseRequestPipe::ask (const juce::File& pipe)
{
    // Only into a pipe: never a byte into a file that happens to have the name.
    const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false; // none there, or no reader (ENXIO)

    struct stat status {};
    bool asked = false;
    if (::fstat (fd, &status) == 0 && S_ISFIFO (status.st_mode))
    {
        const char request = 'r';
        ssize_t n = 0;
        do
            n = ::write (fd, &request, 1);
        while (n < 0 && errno == EINTR);
        asked = n == 1 || (n < 0 && errno == EAGAIN); // a full pipe holds requests already
    }
    ::close (fd);
    return asked;
}
