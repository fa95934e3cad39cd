#pragma once
// The one open-addressing hash table behind every string-keyed table
// (StringTable: intern set, built-ins, globals, module members) and the
// value-keyed map storage (ValueTable).
//
// Invariants:
// - capacity is a power of two, at least 8; storage is one block from the
//   table's allocator (header, then the slots, each holding a key word and
//   a value), absent until the first insertion. A slot's state is its key
//   word: the context's free key or deleted key, which no real key equals,
//   or else a used slot's key;
// - a key's start slot is hash & (capacity - 1); probing is linear, step 1,
//   wrapping; a free slot ends a search, a deleted slot does not;
// - `available` counts insertions left before growth: floor(cap*80/100) right
//   after a growth, minus insertions, plus removals. getOrPut grows first when
//   it is 0, even when the key is present; growth moves used entries in
//   ascending old slot order and drops deleted slots;
// - free slots never run short: a removal leaves a deleted slot, which ends
//   no search, so a table that only churns (the intern set, above all, which
//   loses its dead strings at every collection) would in time have none left
//   and every miss would walk the whole table. An insertion of a new key that
//   would leave fewer than an eighth of the slots free first rebuilds the
//   storage at the same capacity, dropping the deleted slots, as growth does;
// - iteration visits used slots in ascending slot order (printing order).
//
// Tables never allocate through the counting allocator, so no table operation
// starts a collection. Pointers into the storage (an Entry, a value pointer)
// stay valid only until the next insertion.
//
// TorvTableContext keys by interned string identity: every distinct text is
// one OString, so comparing addresses is comparing texts. MapTableContext keys
// by the 64-bit value word. Neither keeps a key's hash in the slot: probing
// compares key words (or, in the intern set, the slot's value word), and only
// placing a key works out its hash, so a slot is two words and a probe step
// touches half a cache line's worth less than a slot with a stored hash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "alloc.h"
#include "common.h"
#include "value.h"

namespace torvin {

struct OString;

enum class SlotState : uint8_t { Free = 0, Deleted = 1, Used = 2 };

inline constexpr uint32_t TABLE_MIN_CAPACITY = 8;
inline constexpr uint32_t TABLE_MAX_LOAD_PERCENT = 80;
// A new key that would leave no more than capacity / this many slots free
// makes the table rebuild without its deleted slots first.
inline constexpr uint32_t FREE_RESERVE_FRACTION = 8;

// The key of a deleted string-keyed slot points here: no string lives at it.
alignas(8) inline const char DELETED_STRING_KEY[8] = {};

// Stored hash widened to 64 bits; equality by identity (interned strings).
struct TorvTableContext {
    static inline uint64_t hash(const OString* key); // defined in object.h
    static bool eql(const OString* a, const OString* b) { return a == b; }
    static OString* freeKey() { return nullptr; }
    static OString* deletedKey() {
        return reinterpret_cast<OString*>(const_cast<char*>(DELETED_STRING_KEY));
    }
};

struct MapTableContext {
    static uint64_t hash(TValue key) { return key.hash(); }
    static bool eql(TValue a, TValue b) { return a.bits == b.bits; }
    // Quiet NaNs with tag bits 0 and 4: no value of the system has either
    // word (value.h), so neither is ever a key.
    static TValue freeKey() { return TValue::fromBits(QNAN); }
    static TValue deletedKey() { return TValue::fromBits(QNAN | 4); }
};

// Low bits of a key's hash known before a lookup: bits 0 to 15 of the hash,
// with bit 16 set, or 0 when none are known. A table of at most 2^16 slots
// starts its probe from them instead of hashing the key. They must be the
// key's own hash bits.
using HashHint = uint32_t;
inline constexpr HashHint HINT_KNOWN = uint32_t{1} << 16;

template <typename K, typename Ctx> class OATable {
public:
    struct Entry {
        K* key;
        TValue* value;
        bool foundExisting;
    };

    // One slot: the key word (which also tells the state) and the value side
    // by side, so a probe step touches one place in memory. Sixteen bytes on
    // both builds, so no slot straddles a cache line.
    struct alignas(8) Slot {
        K key;
        TValue value;
    };
    static_assert(sizeof(Slot) == 16);

    // The table record: storage (may be null), size, available.
    struct Storage {
        uint32_t capacity;
    };
    Storage* storage = nullptr;
    uint32_t size = 0;
    uint32_t available = 0;
    uint32_t deleted = 0; // slots in the Deleted state

    uint32_t capacity() const { return storage ? storage->capacity : 0; }
    uint32_t count() const { return size; }

    // Slot access for iteration, the collector and tests; i < capacity().
    K& keyAt(uint32_t i) const { return slotsOf(storage)[i].key; }
    TValue& valueAt(uint32_t i) const { return slotsOf(storage)[i].value; }
    SlotState stateAt(uint32_t i) const { return stateOf(slotsOf(storage)[i].key); }
    bool slotUsed(uint32_t i) const { return stateAt(i) == SlotState::Used; }

    // Index of the slot holding key, or -1. A key is never the free or the
    // deleted key word, so matching it first needs no state test.
    int64_t findSlot(K key, HashHint hint = 0) const {
        if (size == 0) return -1;
        uint32_t cap = storage->capacity;
        uint32_t mask = cap - 1;
        uint32_t i = startSlot(key, mask, hint);
        Slot* sl = slotsOf(storage);
        for (uint32_t n = 0; n < cap; ++n) {
            const Slot& s = sl[i];
            if (Ctx::eql(s.key, key)) return i;
            if (isFree(s.key)) return -1;
            i = (i + 1) & mask;
        }
        return -1;
    }

    // Slot of the first used key on the probe path of hash h that pred
    // (given the key and the slot's value) accepts, or -1. pred sees every
    // used key on the path, whatever its hash: the intern set looks up by
    // text before any OString exists, and tells texts apart by its values.
    template <typename Pred> int64_t findSlotWithValue(uint32_t h, Pred pred) const {
        if (size == 0) return -1;
        uint32_t cap = storage->capacity;
        uint32_t mask = cap - 1;
        uint32_t i = h & mask;
        Slot* sl = slotsOf(storage);
        for (uint32_t n = 0; n < cap; ++n) {
            const Slot& s = sl[i];
            if (isFree(s.key)) return -1;
            if (!isDeleted(s.key) && pred(s.key, s.value)) return i;
            i = (i + 1) & mask;
        }
        return -1;
    }

    std::optional<TValue> get(K key) const {
        int64_t i = findSlot(key);
        if (i < 0) return std::nullopt;
        return slotsOf(storage)[i].value;
    }
    // Pointer to the stored value (valid until the next insertion), or null.
    TValue* getPtr(K key, HashHint hint = 0) const {
        int64_t i = findSlot(key, hint);
        return i < 0 ? nullptr : &slotsOf(storage)[i].value;
    }
    std::optional<K> getKey(K key) const {
        int64_t i = findSlot(key);
        if (i < 0) return std::nullopt;
        return slotsOf(storage)[i].key;
    }
    bool contains(K key) const { return findSlot(key) >= 0; }

    // For caches of where a key was found: the storage block, which every
    // growth and rebuild replaces.
    const void* storageId() const { return storage; }

    // Insert-or-find. A new entry has its key stored and its value set to nil
    // for the caller to overwrite. OutOfMemory only when the table had to grow,
    // could not, and the key was absent.
    Result<Entry> getOrPut(Allocator& al, K key, HashHint hint = 0) {
        if (available == 0) {
            uint32_t cap = capacity();
            uint32_t limit = static_cast<uint32_t>(uint64_t{cap} * TABLE_MAX_LOAD_PERCENT / 100);
            uint64_t used = uint64_t{limit} - available;
            uint64_t want = (used + 1) * 100 / TABLE_MAX_LOAD_PERCENT + 1;
            uint64_t newCap = TABLE_MIN_CAPACITY;
            while (newCap < want) newCap <<= 1;
            if (newCap > (uint64_t{1} << 31) || !grow(al, static_cast<uint32_t>(newCap))) {
                int64_t i = findSlot(key);
                if (i < 0) return Err::OutOfMemory;
                Slot& s = slotsOf(storage)[i];
                return Entry{&s.key, &s.value, true};
            }
        }
        uint32_t cap = storage->capacity;
        uint32_t mask = cap - 1;
        uint32_t i = startSlot(key, mask, hint);
        Slot* sl = slotsOf(storage);
        int64_t firstDeleted = -1;
        int64_t stop = -1;
        for (uint32_t n = 0; n < cap; ++n) {
            Slot& s = sl[i];
            if (Ctx::eql(s.key, key)) return Entry{&s.key, &s.value, true};
            if (isFree(s.key)) {
                stop = i;
                break;
            }
            if (isDeleted(s.key) && firstDeleted < 0) firstDeleted = i;
            i = (i + 1) & mask;
        }
        int64_t slot = firstDeleted;
        if (slot >= 0) {
            --deleted;
        } else if (deleted > 0 && cap - size - deleted <= cap / FREE_RESERVE_FRACTION) {
            // Rebuilding moves every entry: the caller gets the new slot. A
            // failed rebuild leaves the table as it was, still correct.
            if (grow(al, cap)) return getOrPut(al, key, hint);
            slot = stop;
        } else {
            slot = stop;
        }
        // available > 0 guarantees a free or deleted slot exists.
        Slot& s = sl[slot];
        s.key = key;
        s.value = NIL_VAL;
        --available;
        ++size;
        return Entry{&s.key, &s.value, false};
    }

    [[nodiscard]] Err put(Allocator& al, K key, TValue value) {
        Result<Entry> e = getOrPut(al, key);
        if (!e) return e.error();
        *e->value = value;
        return Err::None;
    }

    // As put; also gives the previous value when the key was present.
    Result<std::optional<TValue>> fetchPut(Allocator& al, K key, TValue value) {
        Result<Entry> e = getOrPut(al, key);
        if (!e) return e.error();
        std::optional<TValue> prev;
        if (e->foundExisting) prev = *e->value;
        *e->value = value;
        return prev;
    }

    // Removes the entry whose stored key is *keyPtr (a pointer into storage).
    void removeByPtr(K* keyPtr) {
        const char* at = reinterpret_cast<const char*>(keyPtr) - offsetof(Slot, key);
        const char* first = reinterpret_cast<const char*>(slotsOf(storage));
        removeSlot(static_cast<uint32_t>(static_cast<std::size_t>(at - first) / sizeof(Slot)));
    }
    void removeSlot(uint32_t i) {
        slotsOf(storage)[i].key = Ctx::deletedKey();
        --size;
        ++available;
        ++deleted;
    }

    void deinit(Allocator& al) {
        if (storage) al.release(storage, blockSize(storage->capacity));
        storage = nullptr;
        size = 0;
        available = 0;
        deleted = 0;
    }

    // Range-for over used slots in ascending slot order.
    struct Item {
        K& key;
        TValue& value;
    };
    class Iterator {
    public:
        Iterator(const OATable* t, uint32_t i) : t_(t), i_(i) { skip(); }
        Item operator*() const {
            Slot& s = slotsOf(t_->storage)[i_];
            return Item{s.key, s.value};
        }
        Iterator& operator++() {
            ++i_;
            skip();
            return *this;
        }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
        uint32_t slot() const { return i_; }

    private:
        void skip() {
            uint32_t cap = t_->capacity();
            while (i_ < cap && !t_->slotUsed(i_)) ++i_;
        }
        const OATable* t_;
        uint32_t i_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, capacity()); }

    static std::size_t blockSize(uint32_t cap) {
        return slotsOffset() + std::size_t{cap} * sizeof(Slot);
    }

private:
    static constexpr std::size_t slotsOffset() {
        // Slots hold 8-byte items; keep them 8-aligned on 32-bit too.
        return (sizeof(Storage) + 7) & ~std::size_t{7};
    }
    static Slot* slotsOf(Storage* s) {
        return reinterpret_cast<Slot*>(reinterpret_cast<char*>(s) + slotsOffset());
    }
    static uint32_t startSlot(K key, uint32_t mask, HashHint hint) {
        if (mask < HINT_KNOWN && hint != 0) return hint & mask;
        return static_cast<uint32_t>(Ctx::hash(key)) & mask;
    }
    static bool isFree(K k) { return Ctx::eql(k, Ctx::freeKey()); }
    static bool isDeleted(K k) { return Ctx::eql(k, Ctx::deletedKey()); }
    // The hash a slot's key is placed by: the context's placeHash when it
    // has one (it may work it out from the value without reading the key).
    static uint32_t placeHash(const Slot& s) {
        if constexpr (requires { Ctx::placeHash(s.key, s.value); })
            return Ctx::placeHash(s.key, s.value);
        else return static_cast<uint32_t>(Ctx::hash(s.key));
    }
    static SlotState stateOf(K k) {
        return isFree(k) ? SlotState::Free : isDeleted(k) ? SlotState::Deleted : SlotState::Used;
    }

    bool grow(Allocator& al, uint32_t newCap) {
        void* mem = al.alloc(blockSize(newCap));
        if (!mem) return false;
        Storage* ns = static_cast<Storage*>(mem);
        ns->capacity = newCap;
        Slot* nsl = slotsOf(ns);
        // Whole slots, so the stores are plain wide ones.
        std::fill_n(nsl, newCap, Slot{Ctx::freeKey(), NIL_VAL});
        uint32_t mask = newCap - 1;
        uint32_t moved = 0;
        if (storage) {
            Slot* sl = slotsOf(storage);
            for (uint32_t i = 0; i < storage->capacity; ++i) {
                if (stateOf(sl[i].key) != SlotState::Used) continue;
                uint32_t j = placeHash(sl[i]) & mask;
                while (!isFree(nsl[j].key)) j = (j + 1) & mask;
                nsl[j] = sl[i];
                ++moved;
            }
            al.release(storage, blockSize(storage->capacity));
        }
        storage = ns;
        // available is the limit less the entries both before and after, so
        // a rebuild at the same capacity changes nothing but the slots.
        available = static_cast<uint32_t>(uint64_t{newCap} * TABLE_MAX_LOAD_PERCENT / 100) - moved;
        size = moved;
        deleted = 0;
        return true;
    }
};

using StringTable = OATable<OString*, TorvTableContext>;
using ValueTable = OATable<TValue, MapTableContext>;

} // namespace torvin
