#pragma once

// The movie-clip node. Placeholder: only the per-tick clip step switch that the
// frame loop drives; clips themselves come with the animation runtime.
class KyMovieClipObject
{
public:
    // Clips advance one animation frame during the ticks that run with this step.
    static void SetClipStepAdvance() { s_clipStepAdvance = true; }
    static void SetClipStepNone() { s_clipStepAdvance = false; }
    static bool IsClipStepAdvance() { return s_clipStepAdvance; }

private:
    static inline bool s_clipStepAdvance = false;
};
