#pragma once
// The natives of the big-integer module "বড়", in registration order. Each
// result is a new big-integer object, or nil when memory runs out or a text
// is no decimal integer; a failed count or kind check returns an error object.

#include <cstdint>

#include "value.h"

namespace torvin {

struct Vm;

TValue big_New(Vm* vm, uint8_t argc, TValue* args); // may collect
TValue big_Add(Vm* vm, uint8_t argc, TValue* args); // may collect
TValue big_Sub(Vm* vm, uint8_t argc, TValue* args); // may collect

} // namespace torvin
