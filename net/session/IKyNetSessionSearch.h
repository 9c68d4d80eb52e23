#pragma once

// A running session search. Searches are not built yet: this interface only
// carries what the session needs to own one and hear of its end.
class IKyNetSessionSearch
{
public:
    using DestroyedListener = void (*)(void* userData, IKyNetSessionSearch* search);

    virtual ~IKyNetSessionSearch()
    {
        if (m_listener)
            m_listener(m_listenerData, this);
    }
    virtual void Release() { delete this; }
    void SetDestroyedListener(DestroyedListener listener, void* userData)
    {
        m_listener = listener;
        m_listenerData = userData;
    }

private:
    DestroyedListener m_listener = nullptr;
    void* m_listenerData = nullptr;
};
