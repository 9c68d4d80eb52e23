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

// The kept blocks of one size on one thread. The stack grows with the most
// blocks ever handed back at once (a wave of agents gone), up to Keep, so
// that the next wave takes them all back; it starts with room for a few
// agents' worth and grows by doubling, so only a new peak allocates.
template <size_t Keep>
struct KyRecycledStack
{
    void** blocks = nullptr;
    size_t count = 0;
    size_t room = 0;

    bool Grow()
    {
        if (room >= Keep)
            return false;
        constexpr size_t kFirstRoom = Keep < 256 ? Keep : 256;
        const size_t grown = room == 0 ? kFirstRoom : (room * 2 < Keep ? room * 2 : Keep);
        void** larger = static_cast<void**>(::operator new(grown * sizeof(void*), std::nothrow));
        if (larger == nullptr)
            return false;
        for (size_t i = 0; i < count; ++i)
            larger[i] = blocks[i];
        ::operator delete(blocks);
        blocks = larger;
        room = grown;
        return true;
    }
};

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
            if (stack.count < stack.room || stack.Grow())
            {
                KY_RECYCLED_POISON(block, Bytes);
                stack.blocks[stack.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

    // Fills this thread's stack with blocks from the heap until it keeps
    // `count` (at most Keep), so that a burst of that many new objects takes
    // none from the heap on the frame it comes; false when memory runs out.
    static bool Reserve(size_t count)
    {
        if (t_closed)
            return false;
        Stack& stack = Local();
        const size_t wanted = count < Keep ? count : Keep;
        while (stack.count < wanted)
        {
            if (stack.count == stack.room && !stack.Grow())
                return false;
            void* block = ::operator new(Bytes, std::nothrow);
            if (block == nullptr)
                return false;
            KY_RECYCLED_POISON(block, Bytes);
            stack.blocks[stack.count++] = block;
        }
        return true;
    }

    // The blocks this thread keeps (for tests).
    static size_t KeptOnThisThread() { return t_closed ? 0 : Local().count; }

private:
    struct Stack : KyRecycledStack<Keep>
    {
        ~Stack()
        {
            t_closed = true;
            while (this->count > 0)
            {
                void* block = this->blocks[--this->count];
                KY_RECYCLED_UNPOISON(block, Bytes);
                ::operator delete(block);
            }
            ::operator delete(this->blocks);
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
    static size_t RecycledBlocksKept() { return KyRecycledBlocks<sizeof(Class), keep>::KeptOnThisThread(); } \
    static bool ReserveRecycledBlocks(std::size_t count) { return KyRecycledBlocks<sizeof(Class), keep>::Reserve(count); }

// The same for a family of classes of many sizes (every component class): a
// stack per size, rounded up to kGrain bytes, for blocks up to MaxBytes; a
// block of the family is taken from the heap at its rounded size, so that it
// serves any object of that rounding. Larger objects pass straight through.
// A family takes it through KY_RECYCLED_FAMILY() in its base (KyRecycledFamily below).
template <size_t MaxBytes, size_t Keep>
class KyRecycledSizes
{
public:
    static constexpr size_t kGrain = 16;
    static constexpr size_t kSizes = MaxBytes / kGrain;

    static void* Take(size_t bytes, bool throwOnFailure)
    {
        const size_t size = SizeOf(bytes);
        if (size == 0)
            return throwOnFailure ? ::operator new(bytes) : ::operator new(bytes, std::nothrow);
        if (!t_closed)
        {
            Stack& stack = Local()[size - 1];
            if (stack.count > 0)
            {
                void* block = stack.blocks[--stack.count];
                KY_RECYCLED_UNPOISON(block, size * kGrain);
                return block;
            }
        }
        return throwOnFailure ? ::operator new(size * kGrain) : ::operator new(size * kGrain, std::nothrow);
    }

    static void Give(void* block, size_t bytes)
    {
        if (block == nullptr)
            return;
        const size_t size = SizeOf(bytes);
        if (size != 0 && !t_closed)
        {
            Stack& stack = Local()[size - 1];
            if (stack.count < stack.room || stack.Grow())
            {
                KY_RECYCLED_POISON(block, size * kGrain);
                stack.blocks[stack.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

    // The blocks this thread keeps for objects of `bytes` (for tests).
    static size_t KeptOnThisThread(size_t bytes)
    {
        const size_t size = SizeOf(bytes);
        return size == 0 || t_closed ? 0 : Local()[size - 1].count;
    }

private:
    // 1 to kSizes for a kept size, 0 for one that passes through.
    static size_t SizeOf(size_t bytes)
    {
        const size_t size = (bytes + kGrain - 1) / kGrain;
        return bytes == 0 || size > kSizes ? 0 : size;
    }
    using Stack = KyRecycledStack<Keep>;
    struct Stacks
    {
        Stack sizes[kSizes];
        ~Stacks()
        {
            t_closed = true;
            for (Stack& stack : sizes)
            {
                while (stack.count > 0)
                {
                    void* block = stack.blocks[--stack.count];
                    KY_RECYCLED_UNPOISON(block, size_t(&stack - sizes + 1) * kGrain);
                    ::operator delete(block);
                }
                ::operator delete(stack.blocks);
            }
        }
    };
    static inline thread_local bool t_closed = false;
    // The stacks are on the heap, made at a thread's first use: as thread
    // data they would grow every thread's stack by their size.
    struct Holder
    {
        Stacks* stacks = nullptr;
        ~Holder()
        {
            delete stacks;
            stacks = nullptr;
        }
    };

    static Stack* Local()
    {
        thread_local Holder holder;
        if (holder.stacks == nullptr)
            holder.stacks = new Stacks();
        return holder.stacks->sizes;
    }
};

#define KY_RECYCLED_FAMILY()                                                                               \
    static void* operator new(std::size_t bytes) { return KyRecycledFamily::Take(bytes, true); }           \
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept                           \
    {                                                                                                      \
        return KyRecycledFamily::Take(bytes, false);                                                       \
    }                                                                                                      \
    static void operator delete(void* block, std::size_t bytes) noexcept                                   \
    {                                                                                                      \
        KyRecycledFamily::Give(block, bytes);                                                              \
    }                                                                                                      \
    /* a constructor that throws: every block came from the heap, so it may go straight back */            \
    static void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

// The family of every component class and of the recycled containers' blocks:
// the states and map nodes of a few dozen agents made at once.
using KyRecycledFamily = KyRecycledSizes<2048, 4096>;

// A standard allocator over the family's stacks, for containers that are
// made, filled and emptied in bursts (a map's nodes, a deque's blocks): a
// block's memory is kept for the next block of its size.
template <class T>
struct KyRecycledAllocator
{
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = KyRecycledAllocator<U>;
    };

    KyRecycledAllocator() = default;
    template <class U>
    KyRecycledAllocator(const KyRecycledAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "kept blocks have the heap's alignment");
        return static_cast<T*>(KyRecycledFamily::Take(n * sizeof(T), true));
    }
    void deallocate(T* block, std::size_t n) noexcept { KyRecycledFamily::Give(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const KyRecycledAllocator<U>&) const noexcept
    {
        return true;
    }
};
