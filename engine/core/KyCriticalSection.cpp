#include "engine/core/KyCriticalSection.h"

KyCriticalSection::KyCriticalSection() : m_initialised(true)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

KyCriticalSection::~KyCriticalSection()
{
    m_initialised = false;
    pthread_mutex_destroy(&m_mutex);
}
