#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testing_support
{
    // While it lives, no file that this process writes grows past a few bytes: every longer write is
    // cut short, as on a nearly full disk (the limit binds root too, unlike file permissions).
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes = 8)
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        FileSizeLimit (const FileSizeLimit&) = delete;
        FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    private:
        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };
}
