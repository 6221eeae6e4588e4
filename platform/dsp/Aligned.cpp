#include "platform/dsp/Aligned.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Large blocks freed recently, kept for the next allocation that fits: a test run allocates and
// frees signals of the same few sizes (tens of megabytes) over and over, and a block fresh from
// the system costs a page fault and a cleared page for every 4 KiB on first touch. At most
// kKeptBlocks blocks and kKeptBytes bytes (address space; only the pages once touched take
// memory) are kept; a block is reused for a request of at least half its size.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::size_t kKeptBlocks = 16;
constexpr std::size_t kKeptBytes = std::size_t{1} << 30;

// Blocks of kHugeFrom bytes and more (a second of stereo float samples at 192 kHz is 1.5 MiB;
// the run signal and the long transforms take tens of megabytes) are aligned to and rounded up
// to 2 MiB and marked for transparent huge pages: their first touch then costs one fault per
// 2 MiB instead of one per 4 KiB, and long transforms over them miss the TLB far less. Where
// the kernel does not offer huge pages, the advice is refused and the block stays as it is.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

struct KeptBlock {
    void* p;
    std::size_t bytes;
};

struct BlockStore {
    std::mutex mutex;
    std::vector<KeptBlock> blocks;
    std::size_t bytes = 0;
    bool closed = false;  // the module is being unloaded: nothing more is kept

    void* Take(std::size_t wanted)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto best = blocks.end();
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (it->bytes >= wanted && it->bytes / 2 <= wanted && (best == blocks.end() || it->bytes < best->bytes))
                best = it;
        }
        if (best == blocks.end())
            return nullptr;
        void* p = best->p;
        bytes -= best->bytes;
        blocks.erase(best);
        return p;
    }

    // True when the block was kept. When the store is full, the smallest kept block makes way
    // for a larger one (the larger the block, the more its first touch costs).
    bool Keep(void* p, std::size_t size)
    {
        std::vector<void*> dropped;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            while (!blocks.empty() && (blocks.size() >= kKeptBlocks || bytes + size > kKeptBytes)) {
                auto smallest = std::min_element(blocks.begin(), blocks.end(),
                                                 [](const KeptBlock& a, const KeptBlock& b) { return a.bytes < b.bytes; });
                if (smallest->bytes >= size)
                    break;
                dropped.push_back(smallest->p);
                bytes -= smallest->bytes;
                blocks.erase(smallest);
            }
            if (closed || blocks.size() >= kKeptBlocks || bytes + size > kKeptBytes)
                return false;
            blocks.push_back({p, size});
            bytes += size;
        }
        for (void* d : dropped)
            std::free(d);
        return true;
    }

    // Frees every kept block; with close, keeps none from now on and lets go of the list too.
    void Release(bool close)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const KeptBlock& b : blocks)
            std::free(b.p);
        blocks.clear();
        bytes = 0;
        if (close) {
            closed = true;
            std::vector<KeptBlock>().swap(blocks);
        }
    }
};

// Built in static storage and never destroyed: objects with static storage may free their
// buffers after this file's statics are gone. Each module (the device plug-ins keep their own
// copy of this code) releases its blocks when it is unloaded, below.
BlockStore& Store()
{
    alignas(BlockStore) static unsigned char storage[sizeof(BlockStore)];
    static BlockStore* const store = new (storage) BlockStore;
    return *store;
}

[[gnu::destructor]] void ReleaseAtUnload()
{
    Store().Release(true);
}

}  // namespace

void* AlignedAllocBytes(std::size_t bytes)
{
    // aligned_alloc wants a multiple of the alignment; 0 bytes still gets a real block.
    const std::size_t rounded = bytes == 0 ? kDspAlignment
                                           : (bytes + kDspAlignment - 1) / kDspAlignment * kDspAlignment;
    if (rounded < bytes)
        return nullptr;
    if (rounded >= kLargeBlock) {
        if (void* kept = Store().Take(rounded))
            return kept;
    }
    if (rounded >= kHugeFrom) {
        const std::size_t whole = (rounded + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, whole);
        if (p != nullptr)
            madvise(p, whole, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
        return p;
    }
    return std::aligned_alloc(kDspAlignment, rounded);
}

void AlignedFree(void* p)
{
    if (p == nullptr)
        return;
    const std::size_t usable = malloc_usable_size(p);
    if (usable >= kLargeBlock && Store().Keep(p, usable))
        return;
    std::free(p);
}

void ReleaseKeptBlocks()
{
    Store().Release(false);
}
