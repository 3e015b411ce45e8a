// Mappings of files that another program may cut short while they are read.
// Reading a page of a mapping that lies beyond the end of its file raises
// SIGBUS, which would end the process. Within a guarded mapping such a page
// reads as zeros instead and the mapping remembers that it was cut, so that
// the reader can refuse what it read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xfile {

// Where a guarded mapping was registered; -1 for none.
using GuardSlot = int;

// Registers [begin, begin + size) of a read-only private file mapping,
// installing the SIGBUS handler at the first call (it hands signals for other
// addresses to the handler that was there before). Returns -1 when every slot
// is taken: the caller reads the file in place of mapping it.
GuardSlot GuardMapping(const std::uint8_t* begin, std::size_t size);
// Whether a page of the mapping was found cut off its file since it was registered.
bool MappingWasCut(GuardSlot slot);
// Gives the slot up; called before the mapping is unmapped.
void UnguardMapping(GuardSlot slot);

// Test seam: called with the offset in the file wherever a reader of a mapped
// file reaches a new part of it (a text window, a binary body, the end of an
// array read in place), so that a test can cut the file short at a point it
// chooses. Null (the default) for none.
using ReadProgressHook = void (*)(std::size_t offset);
void SetReadProgressHook(ReadProgressHook hook);
void ReportReadProgress(std::size_t offset);

}  // namespace xfile
