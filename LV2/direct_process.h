// A private extension of the bundle's plug-ins, for measurements only: the instance's effect
// run directly, without run()'s port handling. bench/lv2.cpp times an instance's run()
// against another instance driven this way, so that what the adapter adds is measured on
// the same machine code in the same shared object: the same instructions linked into two
// binaries run a few percent faster in one than in the other, by where the linker put them.
// Hosts never ask for it; the bundle's descriptions do not name it.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>

#define QV_LV2_DIRECT_PROCESS_URI "urn:tessary:quillmark:ext:direct-process"

struct QVLV2DirectProcess {
    // One block of the instance's effect through the host layer, as run() hands it over on
    // its direct path (two channel pointers each; the second null in the mono form).
    void (*process)(LV2_Handle instance, float* const* ppIn, float* const* ppOut, uint32_t dwFrames);
};
