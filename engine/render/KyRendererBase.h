#pragma once

class KyTypeRecord;

// The renderer interface: renderers are no core objects but answer type records
// all the same (first virtual operation).
class KyRendererBase
{
public:
    virtual const KyTypeRecord* GetType() const;
    virtual ~KyRendererBase() = default;

    static const KyTypeRecord* GetStaticType();
};
