#pragma once
// The natives of the mathematics module "গণিত", in registration order.
// Each tests its argument count, then its argument kinds, then computes; a
// failed check returns an error object with the member's own text, so each
// may collect (making that object).

#include <cstdint>

#include "value.h"

namespace torvin {

struct Vm;

// The module's constants, bit for bit (180/pi and pi/180 each rounded once).
inline constexpr double CONST_PI = 3.141592653589793;
inline constexpr double CONST_E = 2.718281828459045;
inline constexpr double CONST_RAD_TO_DEG = 57.29577951308232;
inline constexpr double CONST_DEG_TO_RAD = 0.017453292519943295;

TValue math_Pi(Vm* vm, uint8_t argc, TValue* args);
TValue math_E(Vm* vm, uint8_t argc, TValue* args);
TValue math_Sqrt(Vm* vm, uint8_t argc, TValue* args);
TValue math_Log10(Vm* vm, uint8_t argc, TValue* args);
TValue math_Log(Vm* vm, uint8_t argc, TValue* args);
TValue math_LogX(Vm* vm, uint8_t argc, TValue* args);
TValue math_Gcd(Vm* vm, uint8_t argc, TValue* args);
TValue math_Lcm(Vm* vm, uint8_t argc, TValue* args);
TValue math_Sine(Vm* vm, uint8_t argc, TValue* args);
TValue math_Cosine(Vm* vm, uint8_t argc, TValue* args);
TValue math_Tangent(Vm* vm, uint8_t argc, TValue* args);
TValue math_Degree(Vm* vm, uint8_t argc, TValue* args);
TValue math_Radians(Vm* vm, uint8_t argc, TValue* args);
TValue math_Number(Vm* vm, uint8_t argc, TValue* args);
TValue math_Abs(Vm* vm, uint8_t argc, TValue* args);
TValue math_Round(Vm* vm, uint8_t argc, TValue* args);
TValue math_Floor(Vm* vm, uint8_t argc, TValue* args);
TValue math_Ceil(Vm* vm, uint8_t argc, TValue* args);

// The greatest common divisor behind math_Gcd and math_Lcm; see mod_math.cpp
// for what it gives where subtracting the smaller from the larger never ends.
double getGcd(double a, double b);

} // namespace torvin
