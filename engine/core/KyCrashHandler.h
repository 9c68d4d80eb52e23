#pragma once

// What happens when a thread of the engine faults or lets an exception escape.
// Not done yet: the fault translator, the crash report file and the final
// message box; for now the crash text goes to the standard error.
class KyCrashHandler
{
public:
    // Tells the user that the program crashed and ends the process. Never returns.
    [[noreturn]] static void ShowCrashMessageAndExit();

    // True when a debugger (any tracer) is attached to the process; crash
    // guards then stand aside so that the debugger sees the fault first.
    static bool IsDebuggerPresent();
};
