// Orvel core — the checklist that query commands fill and programs read.

#include <cstring>

#include "core/core.hpp"
#include "core/core_internal.hpp"

#include <orvel/core.hpp>

namespace orvel::core {

// Each entry's text is freed through AllocString with size 0 before the array goes. The zero count
// and capacity make the next ChecklistAdd allocate a fresh array of 16.
void ChecklistClear() {
    CoreData& cd = gCoreData;
    for (int i = 0; i < cd.checklistCount; ++i) AllocString(&cd.checklist[i].text, 0);
    delete[] cd.checklist;
    cd.checklist = nullptr;
    cd.checklistCount = cd.checklistCapacity = 0;
    cd.checklistHasEntries = cd.checklistHasValues = cd.checklistHasStrings = 0;
}

int ChecklistAdd(const char* text, int a, int b, int c, int d) {
    CoreData& cd = gCoreData;
    // Capacity doubles from 16, so the 17th entry moves the list into 32 slots. memcpy carries the
    // text pointers across, so the strings change owner rather than being copied or freed.
    if (cd.checklistCount == cd.checklistCapacity) {
        int capacity = cd.checklistCapacity ? cd.checklistCapacity * 2 : 16;
        auto* grown = new ChecklistEntry[capacity]();
        if (cd.checklist) std::memcpy(grown, cd.checklist, sizeof(ChecklistEntry) * cd.checklistCount);
        delete[] cd.checklist;
        cd.checklist = grown;
        cd.checklistCapacity = capacity;
    }
    ChecklistEntry& e = cd.checklist[cd.checklistCount];
    e = ChecklistEntry{};
    if (text) {
        // The block is zero-filled and strlen + 1 bytes long, so the terminator is copied too.
        AllocString(&e.text, static_cast<uint32_t>(std::strlen(text) + 1));
        std::memcpy(e.text, text, std::strlen(text) + 1);
        cd.checklistHasStrings = 1;
    }
    e.valueA = a; e.valueB = b; e.valueC = c; e.valueD = d;
    cd.checklistHasEntries = 1;
    // The returned index is 0-based, but readers go through Entry, which takes 1-based indices:
    // the entry added first returns 0 and is read back as index 1.
    return cd.checklistCount++;
}

static const ChecklistEntry* Entry(int index) {
    const CoreData& cd = gCoreData;
    // An index out of range or an empty list gives null, which the readers turn into an empty
    // string or 0.
    if (index < 1 || index > cd.checklistCount || !cd.checklist) return nullptr;
    return &cd.checklist[index - 1];
}

}  // namespace orvel::core

namespace orvel {

int ChecklistQuantity() { return core::gCoreData.checklistCount; }

std::string ChecklistString(int index) {
    const ChecklistEntry* e = core::Entry(index);
    return e && e->text ? std::string(e->text) : std::string();
}

int ChecklistValueA(int index) { const auto* e = core::Entry(index); return e ? e->valueA : 0; }
int ChecklistValueB(int index) { const auto* e = core::Entry(index); return e ? e->valueB : 0; }
int ChecklistValueC(int index) { const auto* e = core::Entry(index); return e ? e->valueC : 0; }
int ChecklistValueD(int index) { const auto* e = core::Entry(index); return e ? e->valueD : 0; }

}  // namespace orvel
