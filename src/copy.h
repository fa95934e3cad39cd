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
    // No room on the value stack to root a new container or a copied key.
    StackFull,
    // Containers nested deeper than MAX_NEST_DEPTH.
    TooDeep,
};

// The message text of a copy error (copyErrorToString).
std::string_view copyErrorToString(CopyErr e);

struct [[nodiscard]] CopyResult {
    TValue value;
    CopyErr err;
    explicit operator bool() const { return err == CopyErr::None; }
};

// The deep copy of v. An item's failure inside a container is reported as
// that container's item error, so the caller sees the outermost container's
// error; StackFull and TooDeep concern the whole copy and pass through
// unchanged. // may collect
CopyResult createCopy(TValue v, Gc& gc, ParentLink& path);

} // namespace torvin
