#pragma once
// Printing values to standard output, and their conversion to text.
//
// Printing writes piece by piece through the collector's unbuffered writer
// (Gc.tstdout) and never builds the whole text. It allocates only from the
// handy allocator (the container path, a big integer's digit buffer), so it
// never starts a collection and the value printed cannot change under it.
//
// The path (ParentLink) holds the containers being printed, outermost first.
// A container on it prints as a marker instead of its items: "[...]" as an
// array item, "K{...}" as a map key, "{...}" as a map value. Printing without
// a path starts one of its own for the container, so cycles always end. The
// same path serves the deep copy (copy.h), which stores a container already on
// it instead of copying it again.
//
// Nesting is bounded: printing, conversion and copy recurse once per level
// of containers, so a container nested deeper than MAX_NEST_DEPTH levels
// prints and converts as the marker of its place, and the copy fails with its
// own error; none of them can exhaust the native stack.

#include <cstddef>
#include <string_view>

#include "alloc.h"
#include "bengali/typenames.h"
#include "common.h"
#include "object.h"
#include "value.h"

namespace torvin {

struct Gc;

// Containers deeper than this are cut: a few thousand levels keep the native
// stack well inside its limit also in sanitizer builds.
inline constexpr std::size_t MAX_NEST_DEPTH = 3000;

struct ParentLink {
    List<TValue> prev;

    // A new empty path record on al (the handy allocator); null on failure.
    static ParentLink* create(Allocator& al);
    // Frees the entries and the record made by create.
    void free(Allocator& al);

    // The value is an object and the very same object is on the path.
    bool exists(TValue v) const {
        if (!v.isObj()) return false;
        for (TValue p : prev)
            if (p.bits == v.bits) return true;
        return false;
    }
    std::size_t depth() const { return prev.len; }
    // An item that shows as a marker: a container already on the path, or
    // one that would nest past the bound.
    bool cuts(TValue v) const {
        if (!v.isObj()) return false;
        OType k = v.asObj()->objtype;
        if (k != Ot_Array && k != Ot_Hmap) return false;
        return depth() >= MAX_NEST_DEPTH || exists(v);
    }
    [[nodiscard]] bool push(Allocator& al, TValue v) { return prev.append(al, v); }
    void pop() { prev.pop(); }
};

// TValue.printVal: false when a write or a handy allocation failed; what was
// written stays written. path may be null.
bool printVal(TValue v, Gc& gc, ParentLink* path);
// TObj.printObj: the same for an object.
bool printObj(TObj* o, Gc& gc, ParentLink* path);
// OString.print: the bytes between double quotes.
bool printString(const OString* s, Gc& gc);
// OString.printWithoutQuotes: the bytes as they are.
bool printWithoutQuotes(const OString* s, Gc& gc);
// OFunction.print: "<Fun name >", "<Fun <mod> >" or "<Fun <script> >".
bool printFunction(const OFunction* f, Gc& gc);
// OError.print: the message, no quotes, no newline.
bool printError(const OError* e, Gc& gc);
// What the show built-in writes for one argument: a string without quotes,
// anything else as printVal does.
bool printValForShow(TValue v, Gc& gc, ParentLink* path);

// A text made by conversion: exactly its length, owned by the caller, who
// frees it with the allocator it came from.
struct TextBuf {
    char* chars = nullptr;
    std::size_t len = 0;

    std::string_view view() const { return std::string_view(chars, len); }
    void free(Allocator& al) {
        al.release(chars, len);
        chars = nullptr;
        len = 0;
    }
};

// TValue.toString: the value's text in a new buffer of exactly its length
// from al. OutOfMemory when any allocation fails (no partial text is
// returned). Containers read "[ a, b, ]" and "{ k: v, }"; a container that
// holds itself shows the printing markers in its place.
Result<TextBuf> toString(TValue v, Allocator& al);
// TObj.toString: the same for an object.
Result<TextBuf> objToString(TObj* o, Allocator& al);
// toString as a view; the caller releases it with
// al.release(text.data(), text.size()).
Result<std::string_view> valueToString(TValue v, Allocator& al);

} // namespace torvin
