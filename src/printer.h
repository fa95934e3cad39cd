#pragma once
// Printing values to standard output, and their conversion to text.
//
// Printing writes through the collector's unbuffered writer (Gc.tstdout) and
// never builds the whole text: pieces go out in runs of a few kilobytes, all
// of them before the call returns. It allocates only from the handy
// allocator (the container path and work stack, a big integer's digit
// buffer), so it never starts a collection and the value printed cannot
// change under it.
//
// The path (ParentLink) holds the containers being printed, outermost first.
// A container on it prints as a marker instead of its items: "[...]" as an
// array item, "K{...}" as a map key, "{...}" as a map value. Printing without
// a path starts one of its own for the container, so cycles always end. The
// same path serves the deep copy (copy.h), which stores a container already on
// it instead of copying it again.
//
// Printing, conversion and copy walk containers with a work stack of their
// own on the handy allocator, never the native stack, so any nesting that
// fits in memory prints, converts and copies whole.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "bengali/typenames.h"
#include "common.h"
#include "object.h"
#include "value.h"

namespace torvin {

struct Gc;

// A path claims one bit of TObj.onPath while it exists, and sets it in
// every container it holds, so exists() is one test whatever the depth.
// Paths open one inside another (a collector trace printed during a copy),
// each with its own bit; past the eighth at once a path has no bit and
// searches its entries instead, with the same result.
class ParentLink {
public:
    List<TValue> prev;

    ParentLink();
    ~ParentLink();
    ParentLink(const ParentLink&) = delete;
    ParentLink& operator=(const ParentLink&) = delete;

    // A new empty path record on al (the handy allocator); null on failure.
    static ParentLink* create(Allocator& al);
    // Frees the entries and the record made by create.
    void free(Allocator& al);
    // Empties the path and frees its storage, for a record that lives in a
    // caller's frame.
    void release(Allocator& al) {
        popTo(0);
        prev.free(al);
    }

    // The value is an object and the very same object is on the path.
    bool exists(TValue v) const {
        if (!v.isObj()) return false;
        if (bit_ != 0) return (v.asObj()->onPath & bit_) != 0;
        for (TValue p : prev)
            if (p.bits == v.bits) return true;
        return false;
    }
    std::size_t depth() const { return prev.len; }
    // An item that shows as a marker: a container already on the path.
    bool cuts(TValue v) const { return isContainer(v) && exists(v); }
    static bool isContainer(TValue v) {
        if (!v.isObj()) return false;
        OType k = v.asObj()->objtype;
        return k == Ot_Array || k == Ot_Hmap;
    }
    [[nodiscard]] bool push(Allocator& al, TValue v) {
        if (!prev.append(al, v)) return false;
        v.asObj()->onPath |= bit_;
        return true;
    }
    void pop() { prev.pop().asObj()->onPath &= static_cast<uint8_t>(~bit_); }
    // Pops back to the given depth.
    void popTo(std::size_t d) {
        while (prev.len > d) pop();
    }

private:
    uint8_t bit_;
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
// The same, telling a failed write from a walk that found no memory.
enum class Printed : uint8_t { Whole, WriteFailed, OutOfMemory };
Printed showValue(TValue v, Gc& gc, ParentLink* path);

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

} // namespace torvin
