// Fuzzes the LV2 bundle's shared object as a careless host drives it: the byte stream
// decodes into a sequence of calls on one or two instances of any plug-in the object
// describes (loaded with dlopen, entry point lv2_descriptor, as a host loads it).
// Instantiation at any rate (refused ones included) with no features, an empty list, the
// URID map alone or the map with any maxBlockLength option; connect_port with any index to
// any buffer or null; activate, deactivate and run in any order, run with any frame count
// up to 65536 and any port values (NaN, infinities, huge ones). The harness does not read
// the bundle's Turtle, so every buffer is long enough for audio: a control port reads the
// first value of its buffer.
//
// Byte format, step by step: op = one byte; slot = op & 1. On an empty slot the op
// instantiates: plugin byte, rate (bool: table pick / any float), features byte, and a
// bool that connects port p (0..11) to buffer p. On an occupied slot, (op >> 1) % 8
// chooses: 0 cleanup, 1 connect, 2 activate, 3 deactivate, 4 set a buffer's first value,
// 5 fill a buffer with samples, 6 and 7 run.
#include <dlfcn.h>

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "lv2_bundle.h"

namespace {

const int kMaxSteps = 64;
const uint32_t kMaxFrames = 65536;
const uint32_t kFrameCounts[] = {0, 1, 15, 64, 512, 513, 4096, 4097, kMaxFrames};
const double kRates[] = {44100.0, 48000.0, 96000.0, 8000.0, 1.0, 768000.0, 0.0, -44100.0, 768001.0, 1e300};
const int32_t kBlockOptions[] = {0, 1, 64, 512, 4096, 65536, 1 << 20, -1, INT32_MIN, INT32_MAX};
enum { kBuffers = 12 };

typedef const LV2_Descriptor* (*EntryPoint)(uint32_t);

// The descriptors of the bundle's object, loaded once and for good.
const std::vector<const LV2_Descriptor*>& Descriptors()
{
    static const std::vector<const LV2_Descriptor*> descriptors = [] {
        void* handle = dlopen(kQVFuzzLV2Binary, RTLD_NOW | RTLD_LOCAL);
        EntryPoint entry = handle ? reinterpret_cast<EntryPoint>(dlsym(handle, "lv2_descriptor")) : nullptr;
        if (!entry) {
            std::fprintf(stderr, "cannot load %s: %s\n", kQVFuzzLV2Binary, handle ? "no entry point" : dlerror());
            std::abort();
        }
        std::vector<const LV2_Descriptor*> list;
        for (uint32_t i = 0; const LV2_Descriptor* p = entry(i); ++i) list.push_back(p);
        if (list.empty()) std::abort();
        return list;
    }();
    return descriptors;
}

// A URID map that numbers the URIs it is shown.
LV2_URID Map(LV2_URID_Map_Handle handle, const char* pURI)
{
    std::vector<std::string>& uris = *static_cast<std::vector<std::string>*>(handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == pURI) return LV2_URID(i + 1);
    uris.push_back(pURI);
    return LV2_URID(uris.size());
}

struct CInstance {
    const LV2_Descriptor* pDescriptor = nullptr;
    LV2_Handle handle = nullptr;
};

class CHost {
public:
    explicit CHost(CQVFuzzBytes& in) : m_In(in)
    {
        for (auto& buffer : m_Buffers) buffer.assign(kMaxFrames, 0.0f);
        m_Map.handle = &m_Uris;
        m_Map.map = Map;
    }
    ~CHost()
    {
        for (CInstance& instance : m_Instances)
            if (instance.handle) instance.pDescriptor->cleanup(instance.handle);
    }
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    void Step()
    {
        const uint8_t op = m_In.Byte();
        CInstance& instance = m_Instances[op & 1];
        if (!instance.handle) {
            Instantiate(instance);
            return;
        }
        const LV2_Descriptor* d = instance.pDescriptor;
        switch ((op >> 1) % 8) {
        case 0:
            d->cleanup(instance.handle);
            instance.handle = nullptr;
            break;
        case 1: {
            const uint32_t port = m_In.Bool() ? m_In.Byte() % (kBuffers + 4) : m_In.U32();
            d->connect_port(instance.handle, port, Target(m_In.Byte()));
            break;
        }
        case 2: d->activate(instance.handle); break;
        case 3: d->deactivate(instance.handle); break;
        case 4: {
            std::vector<float>& buffer = m_Buffers[m_In.Byte() % kBuffers];
            buffer[0] = m_In.Float();
            break;
        }
        case 5: {
            std::vector<float>& buffer = m_Buffers[m_In.Byte() % kBuffers];
            QVFuzzSamples(m_In, buffer.data(), m_In.Count(kMaxFrames));
            break;
        }
        default: {
            const uint32_t frames = m_In.Bool() ? m_In.Pick(kFrameCounts) : m_In.Count(kMaxFrames);
            d->run(instance.handle, frames);
            break;
        }
        }
    }

private:
    // 0: null; otherwise a buffer.
    void* Target(uint8_t choice) { return choice == 0 ? nullptr : m_Buffers[choice % kBuffers].data(); }

    void Instantiate(CInstance& instance)
    {
        const std::vector<const LV2_Descriptor*>& descriptors = Descriptors();
        const LV2_Descriptor* d = descriptors[m_In.Byte() % descriptors.size()];
        const double rate = m_In.Bool() ? m_In.Pick(kRates) : double(m_In.Float());
        const uint8_t features = m_In.Byte() % 4;
        m_BlockOption = m_In.Pick(kBlockOptions);
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, Map(&m_Uris, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
             Map(&m_Uris, "http://lv2plug.in/ns/ext/atom#Int"), &m_BlockOption},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        const LV2_Feature mapFeature = {LV2_URID__map, &m_Map};
        const LV2_Feature optionsFeature = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* none[] = {nullptr};
        const LV2_Feature* mapOnly[] = {&mapFeature, nullptr};
        const LV2_Feature* both[] = {&mapFeature, &optionsFeature, nullptr};
        const LV2_Feature* const* lists[] = {nullptr, none, mapOnly, both};
        const bool bConnect = m_In.Bool();
        instance.handle = d->instantiate(d, rate, "/nonexistent/quillmark.lv2/", lists[features]);
        instance.pDescriptor = d;
        if (instance.handle && bConnect)
            for (uint32_t port = 0; port < kBuffers; ++port) d->connect_port(instance.handle, port, m_Buffers[port].data());
    }

    CQVFuzzBytes& m_In;
    CInstance m_Instances[2];
    std::vector<float> m_Buffers[kBuffers];
    std::vector<std::string> m_Uris;
    LV2_URID_Map m_Map;
    int32_t m_BlockOption = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Descriptors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    return QVFuzzSteps<CHost>(pData, size, kMaxSteps);
}
