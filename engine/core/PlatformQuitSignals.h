#pragma once

// The operating system's requests to end the program: SIGINT (Ctrl+C in the
// terminal) and SIGTERM (kill, a session ending). The first one only marks a
// quit request, which the window thread turns into the engine's quit at its
// next pass, so the frame loop ends at a frame boundary and the ordinary
// shutdown runs (preferences and profiles written, the log closed). A second
// one while that shutdown runs ends the process at once with the status
// 128 + the signal's number, for a shutdown that hangs.
class PlatformQuitSignals
{
public:
    // Installs the handlers of SIGINT and SIGTERM (again: a second call
    // changes nothing) and clears a request left by an earlier run in this
    // process. Also keeps SDL from putting handlers of its own in their place.
    static void Install();
    // Puts back the handlers that were there before Install.
    static void Uninstall();
    // The shutdown has begun for a reason of its own (the window lost, the
    // frame loop done): from now on the first signal ends the process at
    // once too, as a second one does.
    static void SetShuttingDown();
    // True once a signal has asked the program to end.
    static bool IsQuitRequested();
    // The number of the first signal that asked (0 when none has).
    static int GetSignal();
};
