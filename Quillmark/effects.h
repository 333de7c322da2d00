// The effect classes of the suite, one per line of effectlist.def. Each is its definition
// and nothing more; the tables are in the source of the same name (BassBoost.cpp, ...).
// By default a class sets the only-stereo flag as its definition's Audio Unit form does;
// the host layer (hosted.h) passes what a format's policy asks for.
#pragma once

#include "definition.h"

#define QV_EFFECT(Source, Class, Deliverable, UnitEntry, Channels)                                   \
    class Class : public CCatalogueEffect {                                                          \
    public:                                                                                          \
        explicit Class(bool bOnlyStereo = kQV##Source.bUnitOnlyStereo) : CCatalogueEffect(kQV##Source, bOnlyStereo) {} \
    };
#include "effectlist.def"
#undef QV_EFFECT
