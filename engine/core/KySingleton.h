#pragma once

// One instance per manager class, created on first use without locking and
// destroyed explicitly at shutdown.
template <class T>
class KySingleton
{
public:
    static T* GetInstance()
    {
        if (s_instance == nullptr)
            s_instance = new T();
        return s_instance;
    }

    // The instance if it exists, without creating it.
    static T* PeekInstance() { return s_instance; }

    static bool HasInstance() { return s_instance != nullptr; }

    // Adopts an instance created elsewhere (a derived class, a test double).
    static void SetInstance(T* instance) { s_instance = instance; }

    static void DestroyInstance()
    {
        T* instance = s_instance;
        s_instance = nullptr;
        delete instance;
    }

protected:
    static inline T* s_instance = nullptr;
};
