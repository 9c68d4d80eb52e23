#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KY_RECYCLED_POISON(pointer, bytes) ASAN_POISON_MEMORY_REGION(pointer, bytes)
#define KY_RECYCLED_UNPOISON(pointer, bytes) ASAN_UNPOISON_MEMORY_REGION(pointer, bytes)
#else
#define KY_RECYCLED_POISON(pointer, bytes) ((void)(pointer), (void)(bytes))
#define KY_RECYCLED_UNPOISON(pointer, bytes) ((void)(pointer), (void)(bytes))
#endif

// The memory of one class's objects, kept for its next object when one is
// deleted: a bounded stack per thread in front of the heap, for classes made
// and deleted in bursts (a gun's projectiles, their bodies). A block goes
// back to the heap when the stack is full, and the stack's blocks when the
// thread ends. Only blocks of exactly the class's size are kept, so a derived
// class's objects pass straight through to the heap. Under AddressSanitizer a
// kept block is poisoned, so a use after delete is still caught. Once the
// thread's stack is gone (objects deleted by later destructors at thread or
// program exit), blocks go straight to the heap.
//
// A class takes it through KY_RECYCLED_BLOCKS(Class, keep) in its body.
template <size_t Bytes, size_t Keep>
class KyRecycledBlocks
{
public:
    static void* Take(size_t bytes, bool throwOnFailure)
    {
        if (bytes == Bytes && !t_closed)
        {
            Stack& stack = Local();
            if (stack.count > 0)
            {
                void* block = stack.blocks[--stack.count];
                KY_RECYCLED_UNPOISON(block, Bytes);
                return block;
            }
        }
        return throwOnFailure ? ::operator new(bytes) : ::operator new(bytes, std::nothrow);
    }

    static void Give(void* block, size_t bytes)
    {
        if (block == nullptr)
            return;
        if (bytes == Bytes && !t_closed)
        {
            Stack& stack = Local();
            if (stack.count < Keep)
            {
                KY_RECYCLED_POISON(block, Bytes);
                stack.blocks[stack.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

    // The blocks this thread keeps (for tests).
    static size_t KeptOnThisThread() { return t_closed ? 0 : Local().count; }

private:
    struct Stack
    {
        void* blocks[Keep];
        size_t count = 0;
        ~Stack()
        {
            t_closed = true;
            while (count > 0)
            {
                void* block = blocks[--count];
                KY_RECYCLED_UNPOISON(block, Bytes);
                ::operator delete(block);
            }
        }
    };
    // Set when this thread's stack is destroyed; trivially destructible, so
    // it can still be read after.
    static inline thread_local bool t_closed = false;

    static Stack& Local()
    {
        thread_local Stack stack;
        return stack;
    }
};

#define KY_RECYCLED_BLOCKS(Class, keep)                                                                  \
    static void* operator new(std::size_t bytes)                                                         \
    {                                                                                                    \
        return KyRecycledBlocks<sizeof(Class), keep>::Take(bytes, true);                                 \
    }                                                                                                    \
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept                       \
    {                                                                                                    \
        return KyRecycledBlocks<sizeof(Class), keep>::Take(bytes, false);                                \
    }                                                                                                    \
    static void operator delete(void* block, std::size_t bytes) noexcept                                 \
    {                                                                                                    \
        KyRecycledBlocks<sizeof(Class), keep>::Give(block, bytes);                                       \
    }                                                                                                    \
    /* a constructor that throws: every block came from the heap, so it may go straight back */          \
    static void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); } \
    static size_t RecycledBlocksKept() { return KyRecycledBlocks<sizeof(Class), keep>::KeptOnThisThread(); }
