#pragma once

// The system clipboard through the running engine's window: false when the
// text is empty or there is no window to take it (a headless run).
bool KyCopyTextToClipboard(const char* text);
