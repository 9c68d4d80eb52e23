#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KyCameraOrthographic;

// Records, while it is on, every text a frame draws with a screen font: the
// text, the box its glyph quads cover (in the pixels of the camera's view:
// 0 to its view width and height) and the scopes that were being drawn around it, innermost last:
// the states of a state stack (menus among them) and the display nodes whose
// drawing led to it. Tests read a screen's layout from it; it is off unless a
// test turns it on, and drawing then asks it nothing but whether it is on.
//
// Game thread (the drawing thread) only.
class KyTextLayoutRecorder
{
public:
    struct Text
    {
        std::string m_text;  // UTF-8, inline codes left as they are
        float m_left = 0.0f;
        float m_top = 0.0f;
        float m_right = 0.0f;
        float m_bottom = 0.0f;
        std::vector<const void*> m_scopes;
    };

    static bool IsOn() { return s_on; }
    // Forgets what the last frame recorded and records from now on.
    static void Start();
    static void Stop();

    // A scope opens around the drawing of a state or a node; each push is
    // matched by a pop. Only while recording.
    static void PushScope(const void* scope) { s_scopes.push_back(scope); }
    static void PopScope()
    {
        if (!s_scopes.empty())
            s_scopes.pop_back();
    }
    // One drawn text and the box of its glyphs in world units under the
    // camera; nothing for a text with no glyph drawn (left > right).
    static void Record(const char16_t* text, float left, float top, float right, float bottom,
                       const KyCameraOrthographic* camera);
    // A point in world units under the camera, in the pixels of its view
    // (unchanged without a camera).
    static void ToView(const KyCameraOrthographic* camera, float& x, float& y);

    static const std::vector<Text>& GetTexts() { return s_texts; }

private:
    static inline bool s_on = false;
    static inline std::vector<const void*> s_scopes;
    static inline std::vector<Text> s_texts;
};

// Opens a scope for the length of a block when the recorder is on.
class KyTextLayoutScope
{
public:
    explicit KyTextLayoutScope(const void* scope) : m_open(KyTextLayoutRecorder::IsOn())
    {
        if (m_open)
            KyTextLayoutRecorder::PushScope(scope);
    }
    ~KyTextLayoutScope()
    {
        if (m_open)
            KyTextLayoutRecorder::PopScope();
    }
    KyTextLayoutScope(const KyTextLayoutScope&) = delete;
    KyTextLayoutScope& operator=(const KyTextLayoutScope&) = delete;

private:
    bool m_open;
};
