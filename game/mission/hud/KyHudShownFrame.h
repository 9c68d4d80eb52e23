#pragma once

#include <cstdint>

#include "engine/render/KyMovieClipRef.h"

// The frame one HUD clip was last sent to (and stopped on, its nested clips
// with it). The HUD sends most of its clips to a frame every tick, nearly
// always the frame they already show; such a send changes nothing, yet it
// walks the clip's nested clips to stop them. This remembers the last send
// and skips the next one while it would change nothing: the same clip, the
// same frame, still shown and still stopped. Any other clip under the name,
// a clip that was moved or set playing since, is sent as before.
class KyHudShownFrame
{
public:
    // The clip at the frame, stopped with its nested clips (0 and frames past
    // the last mean the last, as for the clip's own jump). True when it was sent.
    bool Goto(KyMovieClipRef clip, uint16_t frame)
    {
        if (clip.IsEmpty())
            return false;
        const uint16_t total = clip.GetTotalFrames();
        const uint16_t shown = frame == 0 || frame > total ? total : frame;
        if (shown != 0 && clip.GetClip() == m_clip && shown == m_frame && !m_byLabel &&
            clip.GetCurrentFrame() == shown && !clip.IsPlaying())
            return false;
        clip.GotoFrame(frame, true);
        Remember(clip, shown, false, 0);
        return true;
    }

    // The same for a jump to a frame label, the label told by a key its caller
    // keeps for it (a label's frame is looked up by name, so the key stands in
    // for the name when deciding whether the send would change anything).
    bool GotoLabel(KyMovieClipRef clip, const char* label, uint32_t key)
    {
        if (clip.IsEmpty() || ShowsLabel(clip, key))
            return false;
        clip.GotoLabel(label, true);
        Remember(clip, clip.GetCurrentFrame(), true, key);
        return true;
    }

    // Whether a send to the label of that key would be skipped (so that the
    // caller need not look the label up).
    bool ShowsLabel(const KyMovieClipRef& clip, uint32_t key) const
    {
        return m_byLabel && clip.IsValid() && clip.GetClip() == m_clip && key == m_key && m_frame != 0 &&
               clip.GetCurrentFrame() == m_frame && !clip.IsPlaying();
    }

    // The next send goes through whatever it asks.
    void Forget() { Remember(KyMovieClipRef(), 0, false, 0); }

private:
    void Remember(const KyMovieClipRef& clip, uint16_t frame, bool byLabel, uint32_t key)
    {
        m_clip = clip.GetClip();
        m_frame = frame;
        m_byLabel = byLabel;
        m_key = key;
    }

    const KyFlashMovieClip* m_clip = nullptr;
    uint16_t m_frame = 0;
    bool m_byLabel = false;
    uint32_t m_key = 0;
};
