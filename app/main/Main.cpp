// The process entry: the toolkit creates the application object and runs the message loop.
#include "app/TonvaraApplication.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
    // The News page's web view runs in a second process of this binary, started by the toolkit with
    // this first argument, that hosts the system's web engine. The toolkit gives it a second and a
    // half to end before it is killed, and waits without end for a killed one; a sanitizer's checks
    // at exit take longer, and what they would report lies in the web engine's libraries. So that
    // process ends at once when its work is done.
    bool isWebViewProcess()
    {
        std::ifstream file ("/proc/self/cmdline", std::ios::binary);
        const std::string line ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const std::string flag ("--juce-gtkwebkitfork-child");
        const auto first = line.find ('\0');
        return first != std::string::npos && line.compare (first + 1, flag.size(), flag) == 0;
    }

    [[maybe_unused]] const bool webViewEndsAtOnce = []
    {
        if (isWebViewProcess())
            std::atexit ([] { ::_exit (0); });
        return true;
    }();
}
#endif

START_JUCE_APPLICATION (TonvaraApplication)
