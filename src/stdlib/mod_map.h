#pragma once
// The map module "ম্যাপ": a key test and the lists of a map's keys and values,
// in the map's slot order.

#include <cstdint>

#include "value.h"

namespace torvin {

struct Vm;

TValue map_Exists(Vm* vm, uint8_t argc, TValue* args);
TValue map_Keys(Vm* vm, uint8_t argc, TValue* args);   // may collect
TValue map_Values(Vm* vm, uint8_t argc, TValue* args); // may collect

} // namespace torvin
