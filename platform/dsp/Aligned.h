#pragma once
#include <cstddef>
#include <utility>

// Aligned sample buffers for the vector routines: 64-byte alignment (a cache line, and wide
// enough for any vector unit). Memory is not cleared.

constexpr std::size_t kDspAlignment = 64;

// Raw aligned bytes; nullptr when the allocation fails. Never nullptr for 0 bytes.
void* AlignedAllocBytes(std::size_t bytes);
// Frees what AlignedAllocBytes / AlignedAlloc returned; nullptr is ignored. A few large blocks
// (1 MiB and more) are kept back for the next large allocations instead of going back to the
// system at once; thread-safe.
void AlignedFree(void* p);
// Gives every block kept back to the system.
void ReleaseKeptBlocks();

// n elements of float or double; nullptr when the allocation fails.
template <class T>
T* AlignedAlloc(std::size_t n)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "float or double samples");
    if (n > static_cast<std::size_t>(-1) / sizeof(T))
        return nullptr;
    return static_cast<T*>(AlignedAllocBytes(n * sizeof(T)));
}

// Owns one aligned buffer of n elements.
template <class T>
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t n) : data_(AlignedAlloc<T>(n)), size_(data_ ? n : 0) {}
    ~AlignedBuffer() { AlignedFree(data_); }

    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other) {
            AlignedFree(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    // Gives up ownership; the caller frees with AlignedFree.
    T* release()
    {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};
