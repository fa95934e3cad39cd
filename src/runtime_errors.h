#pragma once
// The run-time error report and every message the machine can put in it,
// the built-in functions' and the imports' included.
//
// A report is a header line with the failing source line, the message line
// and one line per active call frame of the current module, innermost first:
//
//     {line} নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \n
//     {message}\n
//     [{line}নং লাইনে] {name}()\n      (or "<script>" for a top level)
//
// Writing a report allocates nothing and never collects, so it still works
// when memory has run out, which is when many of these messages arise. It
// goes to standard output, in order with the script's own output. The texts
// are fixed and matched byte for byte by users' tooling: keep every typo.

#include <string_view>

namespace torvin::rt {

// The fixed parts of the report (not the compile-error texts of the same wording).
inline constexpr std::string_view NONG_LINE = "নং লাইনে";
inline constexpr std::string_view RUNTIME_ERROR = "প্রোগ্রাম চলাকালীন গোলযোগ";
inline constexpr std::string_view SCRIPT_FRAME = "<script>";

// Starting the run.
inline constexpr std::string_view PUSH_SCRIPT_FN = "failed to push function to stack";
inline constexpr std::string_view SCRIPT_CLOSURE = "failed to create a closure";

// Stack and constant operations, unknown operations. PUSH_CONST is followed
// by "error." and the push error's name.
inline constexpr std::string_view PUSH_CONST = "Failed to push constant to stack Because of ";
inline constexpr std::string_view POP_OP_POP = "Failed to pop stack on op pop";
inline constexpr std::string_view PUSH_NIL = "failed to push nil value";
inline constexpr std::string_view PUSH_TRUE = "failed to push true value";
inline constexpr std::string_view PUSH_FALSE = "failed to push false value";
inline constexpr std::string_view POP_SHOW = "faild to pop stack for showing";
inline constexpr std::string_view UNKNOWN_OPCODE = "unknown opcode found";
inline constexpr std::string_view OPCODE_ARROW = "OPCODE -> ";
inline constexpr std::string_view OPCODE_ENUM = "instruction.OpCode";
// Compiled code never indexes past its constant pool; this guards bytecode
// that is damaged anyway.
inline constexpr std::string_view BAD_CONST_INDEX = "Constant index is outside the constant pool";

// Arithmetic, comparison and logic.
inline constexpr std::string_view POP_NEG = "Failed to pop stack for neg";
inline constexpr std::string_view NEG_NOT_NUMBER = "Negative only works on numbers";
inline constexpr std::string_view PUSH_NEG = "failed to push the neg value to stack";
inline constexpr std::string_view BIN_ADD = "Failed to do binary add";
inline constexpr std::string_view BIN_MUL = "Failed to do binary mul";
inline constexpr std::string_view BIN_DIV = "Failed to do binary div";
inline constexpr std::string_view BIN_MOD = "Failed to binary mod";
inline constexpr std::string_view BIN_POW = "Failed to do binary pow";
inline constexpr std::string_view PUSH_FALSY = "failed to push falsy value";
inline constexpr std::string_view BIN_EQ = "Failed to do binary eq";
inline constexpr std::string_view BIN_NEQ = "Failed to do binary noteq";
inline constexpr std::string_view BIN_GT = "Failed to do binary gt";
inline constexpr std::string_view BIN_GTE = "Failed to do binary gte";
inline constexpr std::string_view BIN_LT = "Failed to do binary lt";
inline constexpr std::string_view BIN_LTE = "Failed to do binary lte";
// SUB_TYPE_MISMATCH "{s}({s}) এবং {s}({s}) এর মধ্যে বিয়োগ করা সম্ভব নয়!" in its
// pieces: left text, "(", left type, ") এবং ", right text, "(", right type, SUB_TAIL.
inline constexpr std::string_view SUB_OPEN = "(";
inline constexpr std::string_view SUB_AND = ") এবং ";
inline constexpr std::string_view SUB_TAIL = ") এর মধ্যে বিয়োগ করা সম্ভব নয়!";

// Globals and locals. UNDEFINED_READ and UNDEFINED_WRITE are followed by the name.
inline constexpr std::string_view PUT_GLOBAL = "Failed to put value to globals table";
inline constexpr std::string_view POP_DEF_GLOBAL = "Failed to pop value for def global";
inline constexpr std::string_view PUSH_GET_GLOBAL = "failed to push value for get global";
inline constexpr std::string_view PUSH_BUILTIN = "failed to push builtin function to stack";
inline constexpr std::string_view UNDEFINED_READ = "Undefined variable -> ";
inline constexpr std::string_view UNDEFINED_WRITE = "Undefined variable ";
inline constexpr std::string_view SET_GLOBAL = "failed to put value to globals in set global";
inline constexpr std::string_view UNDEFINED_NO_NAME = "Undefined Variable";
inline constexpr std::string_view PUSH_GET_LOCAL = "failed to push value for get local";

// Calls, closures and upvalues.
inline constexpr std::string_view NOT_CALLABLE = "Can only call functions";
inline constexpr std::string_view FAILED_TO_CALL = "Failed to call";
inline constexpr std::string_view ARITY = "Function Expected Arg != Got";
// A module's frame stack has 64 entries; a 65th nested call is refused.
inline constexpr std::string_view FRAMES_FULL =
    "Call stack overflow: a module has at most 64 call frames";
inline constexpr std::string_view NEW_CLOSURE = "Failed to create new closure for function";
inline constexpr std::string_view PUSH_CLOSURE = "Failed to push newly created closure";
inline constexpr std::string_view CAPTURE_UPVALUE = "Failed to capture upvalues for closure";
// A closure made in a frame whose globals belong to no loaded module.
inline constexpr std::string_view NO_GLOBALS_OWNER =
    "No loaded module owns the globals of this closure";
inline constexpr std::string_view PUSH_UPVALUE = "Failed to push upvalue which getting it";
inline constexpr std::string_view POP_CLOSE_UPVALUE = "Failed pop stack while closing upvalue";
inline constexpr std::string_view POP_RETURN = "Failed to pop stack for return";
inline constexpr std::string_view POP_RETURN_RESULT = "Failed to pop stack for return result";
inline constexpr std::string_view PUSH_RETURN_RESULT = "Failed to push return result to stack";

// Arrays, maps and indexing.
inline constexpr std::string_view NEW_ARRAY = "Failed to create array";
inline constexpr std::string_view ARRAY_PUSH = "Failed to push";
inline constexpr std::string_view ARRAY_POP = "Failed to pop array";
inline constexpr std::string_view ARRAY_POP_ITEM = "Failed to pop array item";
inline constexpr std::string_view ARRAY_ADD_ITEM = "Failed to add item to array";
inline constexpr std::string_view ARRAY_PUSH_DONE = "Failed to add array to stack";
inline constexpr std::string_view NEW_MAP = "Failed to create a new map object";
inline constexpr std::string_view MAP_PUSH = "Failed to push new obj to stack";
inline constexpr std::string_view MAP_ADD_PAIR = "Failed to add pair to map";
inline constexpr std::string_view INDEX_TARGET = "Indexing only works on arrays and strings";
inline constexpr std::string_view INDEX_NOT_NUMBER = "Index must be number";
inline constexpr std::string_view INDEX_NOT_WHOLE = "Index must be non negetive integer";
inline constexpr std::string_view INDEX_STRING = "failed to index string";
inline constexpr std::string_view INDEX_NEW_STRING =
    "failed to create a new string for string indexing";
inline constexpr std::string_view INDEX_PUSH = "Failed to push value to stack";
inline constexpr std::string_view MAP_NO_KEY = "Value couldn't be found for key : ";
inline constexpr std::string_view SUBSCRIPT_TARGET = "Subscript only works on arrays and hashmaps";
inline constexpr std::string_view SUBSCRIPT_MAP_SET = "Failed to set hmap values";
inline constexpr std::string_view SUBSCRIPT_NOT_NUMBER = "Index must be a number";
inline constexpr std::string_view SUBSCRIPT_NOT_WHOLE = "index must be non negetive integer";
inline constexpr std::string_view SUBSCRIPT_PUSH = "failed to push";
inline constexpr std::string_view INDEX_RANGE = "Index out of range";
inline constexpr std::string_view INDEX_POP = "failed to pop";

// Imports and module members (the import code uses these).
inline constexpr std::string_view IMPORT_NAME_NOT_IDENT = "Import name must be a identifier";
inline constexpr std::string_view IMPORT_PATH_NOT_STRING = "import filename must be a string";
inline constexpr std::string_view IMPORT_FAILED = "Failed to import module";
inline constexpr std::string_view STD_NAME_STRING = "failed to convert import name to string";
inline constexpr std::string_view STD_PUSH_NAME = "Failed to push import name to stack";
inline constexpr std::string_view STD_NEW_MODULE_OBJ = "Failed to create a new module object";
inline constexpr std::string_view STD_PUSH_MODULE_OBJ = "failed to push module object to stack";
inline constexpr std::string_view STD_BIND_GLOBAL = "failed to push module object to global table";
inline constexpr std::string_view STD_NO_SUCH_MODULE = "No such stdlib module found";
// A run holds at most STDMAX (64) standard-module records.
inline constexpr std::string_view STD_RECORDS_FULL =
    "No more than 64 standard module imports in one run";
inline constexpr std::string_view STD_PROXY = "Failed to import stdlib with custom name";
inline constexpr std::string_view MOD_NEW = "Failed to create a new module";
inline constexpr std::string_view MOD_INIT = "Failed to init newly created module";
inline constexpr std::string_view MOD_ADD_TABLE =
    "failed to add newly created module to module table";
inline constexpr std::string_view MOD_NEW_OBJ = "failed to create new module object";
inline constexpr std::string_view MOD_PUSH_OBJ =
    "failed to add newly created module object to stack";
inline constexpr std::string_view MOD_NAME_STRING =
    "failed to create a new string for object module";
inline constexpr std::string_view MOD_PUSH_NAME = "failed to add newly created string to stack";
inline constexpr std::string_view MOD_BIND_GLOBAL =
    "failed to add new module object to global table";
inline constexpr std::string_view MOD_NEW_COMPILER = "failed to create a new compiler for module";
inline constexpr std::string_view MOD_COMPILE = "failed to compile module source code";
inline constexpr std::string_view MOD_COMPILE_ERRORS =
    "compiler error has occured in compiling the module";
inline constexpr std::string_view MOD_PUSH_FN = "failed to push new source function to stack";
inline constexpr std::string_view MOD_NEW_CLOSURE = "failed to create new closure object";
inline constexpr std::string_view MOD_INIT_CLOSURE = "failed to initialize new closure object";
inline constexpr std::string_view MOD_PUSH_CLOSURE =
    "failed to push newly created closure object to stack";
inline constexpr std::string_view DOT_NOT_MODULE = "Dot field can be accessed used on modules";
inline constexpr std::string_view MOD_NO_MEMBER = "Undefined module variable";
inline constexpr std::string_view MOD_PUSH_MEMBER = "failed to push value";
inline constexpr std::string_view STD_NO_MEMBER = "undefined stdlib mod variable";
inline constexpr std::string_view STD_POP_MODULE = "Failed to pop something";
inline constexpr std::string_view STD_PUSH_MEMBER = "Push value";
inline constexpr std::string_view STD_MODULE_NOT_FOUND = "module not found";
inline constexpr std::string_view NO_MODULE_WITH_NAME = "module not found with such custom name";

// The built-in functions' error objects. COPY_FAILED's "{s}" is the copy
// error's text.
inline constexpr std::string_view LEN_ARG_COUNT = "len(..) function only takes single argument";
inline constexpr std::string_view COPY_ARG_COUNT = "copy(...) takes a single argument";
inline constexpr std::string_view COPY_FAILED = "copy(...) failed due to internal error : {s}";
// show's, when a value could not be printed whole for want of memory.
inline constexpr std::string_view SHOW_NO_MEMORY =
    "show(...) failed due to internal error : out of memory";

} // namespace torvin::rt
