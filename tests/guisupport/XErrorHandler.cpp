// GUI suites only: without an application object the toolkit installs no X error handler, and
// Xlib's default one ends the process on the first harmless error (no window manager here).
#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    [[maybe_unused]] const bool xErrorsIgnored = []
    {
        XInitThreads();
        XSetErrorHandler (ignoreXError);
        return true;
    }();
}
