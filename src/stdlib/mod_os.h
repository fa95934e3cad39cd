#pragma once
// The operating-system module "ওএস": five questions about the host and the
// process, each a native of no arguments that answers with a string.

#include <cstdint>

#include "value.h"

namespace torvin {

struct Vm;

TValue os_Name(Vm* vm, uint8_t argc, TValue* args);     // may collect
TValue os_Arch(Vm* vm, uint8_t argc, TValue* args);     // may collect
TValue os_Username(Vm* vm, uint8_t argc, TValue* args); // may collect
TValue os_Homedir(Vm* vm, uint8_t argc, TValue* args);  // may collect
TValue os_Curdir(Vm* vm, uint8_t argc, TValue* args);   // may collect

} // namespace torvin
