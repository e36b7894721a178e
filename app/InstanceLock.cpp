/*
 * The constructor tries once for an exclusive flock and, on success, keeps the descriptor open
 * until the destructor closes it; every other path leaves descriptor at -1.
 */
#include "app/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock (const juce::File& folder, const juce::String& name)
    : file (folder.getChildFile (name + ".lock"))
{
    if (! folder.createDirectory())
    {
        problem = "the folder " + folder.getFullPathName().toStdString() + " cannot be made";
        return;
    }

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        problem = "the file " + file.getFullPathName().toStdString() + " cannot be opened: " + std::strerror (errno);
        return;
    }

    // A signal can interrupt flock, so EINTR means another try. LOCK_NB makes a lock held
    // elsewhere fail at once.
    int result = 0;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result == 0)
    {
        descriptor = fd;
        outcome = Outcome::held;
        return;
    }

    // Saved first, because close may change errno.
    const auto error = errno;
    ::close (fd);
    if (error == EWOULDBLOCK)
        outcome = Outcome::heldElsewhere;
    else
        problem = "the file " + file.getFullPathName().toStdString() + " cannot be locked: " + std::strerror (error);
}

InstanceLock::~InstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor); // releases the lock
}
