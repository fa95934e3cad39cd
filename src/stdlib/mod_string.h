#pragma once
// The string module "স্ট্রিং": splitting at separator bytes, conversion of any
// value to text, and the one-character string of a code point.

#include <cstdint>

#include "value.h"

namespace torvin {

struct Vm;

TValue str_Split(Vm* vm, uint8_t argc, TValue* args);   // may collect
TValue str_String(Vm* vm, uint8_t argc, TValue* args);  // may collect
TValue str_Unicode(Vm* vm, uint8_t argc, TValue* args); // may collect

} // namespace torvin
