// The process entry: the toolkit creates the application object and runs the message loop.
#include "app/TonvaraApplication.h"

#if defined(__SANITIZE_ADDRESS__)
// The News page's web view runs in a second process of this binary, started by the toolkit, that
// hosts the system's web engine; the font, bus and object libraries it loads keep their caches to
// the end. Leaks whose stack passes through them are not the application's.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libwebkit2gtk-4.0.so\n"
           "leak:libjavascriptcoregtk-4.0.so\n";
}
#endif

START_JUCE_APPLICATION (TonvaraApplication)
