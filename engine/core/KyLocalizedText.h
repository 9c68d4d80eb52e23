#pragma once

// The current language's text for a key, for code that only looks texts up:
// null without a language table or without a text for the key. Game thread.
const char* KyGetLocalizedText(const char* key);
