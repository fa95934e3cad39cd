/*
 * Turns an error code into its enumerator's name, a string literal that the caller must not free.
 */
#include "common.h"

namespace torvin {

const char* errName(Err e) {
    switch (e) {
    case Err::None: return "None";
    case Err::OutOfMemory: return "OutOfMemory";
    case Err::StackOverflow: return "StackOverflow";
    case Err::StackUnderflow: return "StackUnderflow";
    case Err::WriteFailed: return "WriteFailed";
    case Err::OpenFailed: return "OpenFailed";
    case Err::ReadFailed: return "ReadFailed";
    }
    // Reached only by a value outside the cases above.
    return "Unknown";
}

} // namespace torvin
