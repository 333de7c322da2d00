// The component entry functions of the Quillmark bundle, one per effect.
#include <new>

#include "AudioUnits/AUHost/BaseUnit.h"
#include "definition.h"

namespace {

// Opens a new unit on the open request and routes every other request to it. Nothing
// thrown may cross into the host: it becomes the request's status.
ComponentResult UnitEntry(const QVEffectDefinition& definition, ComponentParameters* params, void* storage)
{
    try {
        if (!params) return kAudio_ParamError;
        if (params->what == kComponentOpenSelect) {
            ComponentInstance instance = reinterpret_cast<ComponentInstance>(params->params[0]);
            if (!instance) return kAudio_ParamError;
            QVBaseUnit* unit = new QVBaseUnit(instance, definition.lCode);
            unit->PostConstructor();
            SetComponentInstanceStorage(instance, unit);
            return noErr;
        }
        return AUBase::ComponentEntryDispatch(params, static_cast<AUBase*>(storage));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (int16_t status) {
        return ComponentResult(status);
    } catch (...) {
        return kGenericFailure;
    }
}

} // namespace

// One entry per line of the effect list.
#define QV_EFFECT(Source, Class, Deliverable, Entry, Channels)                                   \
    extern "C" QV_EXPORT ComponentResult Entry(ComponentParameters* params, void* storage) \
    {                                                                                        \
        return UnitEntry(kQV##Source, params, storage);                                      \
    }
#include "effectlist.def"
#undef QV_EFFECT
