#pragma once
#include <cstddef>

namespace extrator {

// While an object of this class lives on a thread, the large pixel buffers of the cv::Mat
// freed on that thread are kept, a few at a time and at most `ate_bytes` in all, for the next
// cv::Mat of the very same size the thread makes. A large cv::Mat that none of them fits gives
// them all back first, and so does the object's end: the thread holds at no moment more than
// it would without them, so the memory estimates need no room for them. A variant and its
// detector call make and drop the same few sizes many times over (copies of the picture,
// masks, binary images); each fresh buffer costs the system a page fault for every 4 KiB, and
// with many threads each buffer given back interrupts every core to flush its address cache.
// Outside such an object, and for what it does not keep, cv::Mat allocates as OpenCV does.
class ReusoDeBlocos {
public:
    explicit ReusoDeBlocos(std::size_t ate_bytes);
    ~ReusoDeBlocos();
    ReusoDeBlocos(const ReusoDeBlocos&) = delete;
    ReusoDeBlocos& operator=(const ReusoDeBlocos&) = delete;

    // Makes cv::Mat allocate through this; the first object does it too. Call it before
    // threads other than the caller's make pictures: OpenCV's default allocator is one plain
    // pointer.
    static void instalar();

    // Bytes kept now for this thread.
    static std::size_t guardados_na_thread();
};

// The most one variant's decoding keeps for reuse, in bytes per pixel of the variant: two of
// its grey pictures, or its BGR input.
inline constexpr std::size_t BYTES_GUARDADOS_POR_PIXEL = 3;

}  // namespace extrator
