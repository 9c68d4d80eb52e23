#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KyCameraOrthographic;
struct KyScissorState;

// Records, while it is on, every text a frame draws with a screen font (and
// the box of every shape its clips draw): the
// text, the box its letters cover (in the screen's pixels, whichever camera
// drew it: the level's texts as the menus' stand on the screen) and the scopes that were being drawn around it, innermost last:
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

    // A drawn shape of a clip: the box it covers (view pixels) and that box
    // cut to the scissor in force (empty, left above right, when the scissor
    // hides it all).
    struct Shape
    {
        float m_left = 0.0f, m_top = 0.0f, m_right = 0.0f, m_bottom = 0.0f;
        float m_cutLeft = 0.0f, m_cutTop = 0.0f, m_cutRight = 0.0f, m_cutBottom = 0.0f;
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
    // One drawn text and the box of its letters in world units under the
    // camera, cut to the scissor in force (screen pixels; none when null or
    // off); nothing for a text with no letter drawn or none left inside the
    // scissor.
    static void Record(const char16_t* text, float left, float top, float right, float bottom,
                       const KyCameraOrthographic* camera, const KyScissorState* scissor);
    // A point in world units under the camera, in the screen's pixels
    // (unchanged without a camera).
    static void ToView(const KyCameraOrthographic* camera, float& x, float& y);

    static const std::vector<Text>& GetTexts() { return s_texts; }
    // One drawn shape of a clip, its box in world units under the camera;
    // nothing for a shape of no size.
    static void RecordShape(float left, float top, float right, float bottom, const KyCameraOrthographic* camera,
                            const KyScissorState* scissor);
    static const std::vector<Shape>& GetShapes() { return s_shapes; }

private:
    static inline bool s_on = false;
    static inline std::vector<const void*> s_scopes;
    static inline std::vector<Text> s_texts;
    static inline std::vector<Shape> s_shapes;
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
