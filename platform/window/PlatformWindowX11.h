#pragma once

#include <string>

struct SDL_Window;

// The loss of the window system under the program, on SDL's X11 driver: an
// X protocol error (the window destroyed by another client, then drawn to)
// or the connection to the X server gone. Xlib's own handlers print and call
// exit(), which runs the static destructors under the running threads; these
// handlers only mark the loss, which the window thread turns into the
// program's ordinary shutdown. Nothing is installed under another driver.
// Once the connection to the X server is gone, the window's calls leave
// Xlib alone (see IsDisplayGone): the shutdown then writes what it writes
// and lets the window, its OpenGL context and the display go with the process.
namespace PlatformWindowX11
{
// Before SDL's video subsystem comes up: SDL's X11 driver keeps the handler
// it finds and calls it from its own (which restores the display modes
// first), and puts it back when it closes the display, whose last errors
// (the destroyed window's, answered at the close) then reach it as well.
void InstallErrorHandlers();
// For the window's display: Xlib returns to the caller after an I/O error
// instead of calling exit() (libX11 1.7 and later).
void InstallIOErrorExitHandler(SDL_Window* window);
// True once after a loss, with a line that says what happened.
bool TakeLoss(std::string& reason);
bool IsLost();
// True once the connection to the X server is lost. Xlib's calls on the
// display after that may block for ever (its lock's waiters are never woken),
// so the window makes none.
bool IsDisplayGone();
}  // namespace PlatformWindowX11
