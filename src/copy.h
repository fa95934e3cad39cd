#pragma once
// Deep copy (TValue.createCopy), behind the copy built-in: arrays and maps
// are rebuilt item by item, big integers and error objects duplicated,
// strings stay the same interned object, every other value is shared.
//
// Rooting: every object the copy makes may start a collection. A new array
// or map sits on the value stack (Gc.stack) from its creation until it is
// returned, and a copied map key sits there while its value is copied, so a
// collection reaches everything already built. Nothing is pinned. The result
// is returned unrooted: the caller stores or pushes it before its next
// counted allocation. On success the stack and the path are as they were.
//
// The path (ParentLink, printer.h) holds the source containers being copied;
// an item found on it is stored as that same source container, not copied.
//
// The copy keeps its own work stack on the handy allocator, one frame per
// container being filled, so any nesting that fits in memory copies whole.
// The outermost EXACT_LEVELS levels of containers are rooted on the value
// stack while they are filled, as above. A container deeper than that is
// rooted by its parent instead: it joins the parent copy (as its next item,
// as the value of the pair being copied, or as a key whose value is still
// nil) as soon as it is made, and is filled in place, so the value stack
// holds at most a few dozen entries of a copy whatever its depth. A new key
// that meets an equal-hashed key in its map waits on the value stack.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "object.h"
#include "printer.h"
#include "value.h"

namespace torvin {

struct Gc;

enum class CopyErr : uint8_t {
    None,
    Arr_FailedToAppendParentLink,
    Arr_FailedToCreateNewArray,
    Arr_InsertItems,
    Arr_ItemCopyError,
    Hmap_FailedToAppendParentLink,
    Hmap_NewHmap,
    Hmap_AddPair,
    Hmap_ItemCopyError,
    String_NewString,
    BigInt_NewBigInt,
    BigInt_InitInt,
    BigInt_AddDigit,
    ErrObj_NewErrObj,
    ErrObj_CopyError,
};

// Levels of containers that stay on the value stack while they are filled.
inline constexpr std::size_t EXACT_LEVELS = 32;

// The message text of a copy error (copyErrorToString).
std::string_view copyErrorToString(CopyErr e);

struct [[nodiscard]] CopyResult {
    TValue value;
    CopyErr err;
    explicit operator bool() const { return err == CopyErr::None; }
};

// The deep copy of v. A failure of a container's own step is that step's
// error; a failure of anything inside a container, whatever it was, is that
// container's item error, and so in turn of every container around it: the
// caller sees the outermost container's item error. No room on the value
// stack for a new container counts as its creation failing, no room for a
// copied key as the key's copy failing. On failure the value stack and the
// path are as they were, and the partial copy is unreachable. // may collect
CopyResult createCopy(TValue v, Gc& gc, ParentLink& path);

} // namespace torvin
