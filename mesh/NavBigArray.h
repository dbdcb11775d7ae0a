// NavBigArray: a fixed-size array of plain values whose storage, when large, is asked to come
// in huge pages, so that random reads over it miss the address translation cache less often.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#endif

template <typename T>
class NavBigArray {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");

public:
    /// Size of a huge page; arrays at least this large are aligned to it.
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    NavBigArray() : data_(nullptr), size_(0) {}
    ~NavBigArray() { release(); }
    NavBigArray(const NavBigArray&) = delete;
    NavBigArray& operator=(const NavBigArray&) = delete;
    NavBigArray(NavBigArray&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    NavBigArray& operator=(NavBigArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    /// n values, every one set to fill; the old contents are dropped.
    void assign(std::size_t n, const T& fill) {
        allocate(n);
        for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    }
    /// Room for n values left unset, for a caller that sets every one (from several threads,
    /// say, so that the pages are first touched, and cleared by the system, on all of them);
    /// the old contents are dropped.
    void allocate(std::size_t n) {
        release();
        if (n == 0) return;
        const std::size_t bytes = n * sizeof(T);
        data_ = static_cast<T*>(::operator new(bytes, std::align_val_t(alignment(bytes))));
#ifdef __linux__
        if (bytes >= kHugePage) madvise(data_, bytes, MADV_HUGEPAGE);
#endif
        size_ = n;
    }

    void swap(NavBigArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    std::size_t bytes() const { return size_ * sizeof(T); }

private:
    static std::size_t alignment(std::size_t bytes) {
        return bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
    }
    void release() {
        if (data_ != nullptr) ::operator delete(data_, std::align_val_t(alignment(bytes())));
        data_ = nullptr;
        size_ = 0;
    }

    T* data_;
    std::size_t size_;
};
