// Filters of the library that hosts run on their own: each becomes a composite with one
// filter whose every parameter is a control (CLibraryEffect). To offer another filter,
// add a line to the table in libraryfilters.cpp.
#pragma once

#include "filterwrap.h"

struct QVLibraryFilterInfo {
    const char* pName;      // name shown in lists, e.g. "Noise Reduction"
    CFilter* (*pCreate)();  // a new filter with its default settings, or null
    bool bTwoChannels;      // the filter needs or makes two channels (Mono Mixer, Cross Delay, the echoes)
};

// The table and its length.
const QVLibraryFilterInfo* QVLibraryFilters();
int QVLibraryFilterCount();

// A library filter run as an effect: one filter on chain 0 whose every parameter is a
// control showing the filter's own name, label and text, and one preset, "Default",
// holding the filter's default settings so that preset 0 is the filter as created.
class CLibraryEffect : public CFilterWrap {
public:
    CLibraryEffect(const char* pName, CFilter* pPrototype);
    // False when memory ran short: the filter or a control is missing.
    bool IsComplete() const { return m_bComplete; }

private:
    bool m_bComplete = false;
};
