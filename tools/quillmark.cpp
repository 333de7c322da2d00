// quillmark: runs the suite's effects and library filters over audio files.
#include <csignal>
#include <malloc.h>
#include <string>
#include <vector>

#include "app.h"

namespace {

volatile std::sig_atomic_t g_Interrupted = 0;

void OnSignal(int) { g_Interrupted = 1; }

} // namespace

int main(int argc, char** argv)
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Memory a render frees (the reading and writing threads' half-megabyte chunks, the
    // effects' buffers) stays with the process for the next file of a batch, instead of
    // going back to the system after each file and coming back as fresh pages, which
    // the kernel zeroes: that was a fifth of the processor time of a batch with -j 1.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    return QVRunQuillmark(std::vector<std::string>(argv + 1, argv + argc), &g_Interrupted);
}
