#pragma once

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/core/KyTypeRecord.h"

// The movie-clip node. Placeholder: a display node with its name and the
// per-tick clip step switch that the frame loop drives; clips themselves come
// with the animation runtime.
class KyMovieClipObject : public KyDisplayNodeObject
{
public:
    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("KyMovieClipObject", KyDisplayNodeObject::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }

    // Clips advance one animation frame during the ticks that run with this step.
    static void SetClipStepAdvance() { s_clipStepAdvance = true; }
    static void SetClipStepNone() { s_clipStepAdvance = false; }
    static bool IsClipStepAdvance() { return s_clipStepAdvance; }

    // The name the movie-clip reference table files the clip under.
    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name; }

private:
    static inline bool s_clipStepAdvance = false;

    KyStringFixed<64> m_name;
};
