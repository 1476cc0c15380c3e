#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vnt::script {

// Error numbers the interpreter raises (the numbers VBScript scripts test Err.Number for).
enum ErrorNumber : int32_t {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscript = 9,
  kErrArrayLocked = 10,
  kErrDivisionByZero = 11,
  kErrTypeMismatch = 13,
  kErrOutOfStack = 28,
  kErrNotDefined = 35,
  kErrBadFileMode = 54,
  kErrFileNotFound = 53,
  kErrFileExists = 58,
  kErrInputPastEnd = 62,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrObjectNotSet = 91,
  kErrForNotInitialized = 92,
  kErrInvalidNull = 94,
  kErrObjectRequired = 424,
  kErrCantCreateObject = 429,
  kErrNoSuchMember = 438,
  kErrWrongArgCount = 450,
  kErrNotCollection = 451,
  kErrKeyExists = 457,
  kErrUndefinedVariable = 500,
  kErrIllegalAssignment = 501,
  kErrClassNotDefined = 506,
  kErrRegexSyntax = 5017,
  kErrElementNotFound = 32811,
  // Syntax errors, reported by AddCode.
  kErrSyntax = 1002,
  kErrExpectedColon = 1003,
  kErrExpectedLParen = 1005,
  kErrExpectedRParen = 1006,
  kErrExpectedIdentifier = 1010,
  kErrExpectedEquals = 1011,
  kErrExpectedIf = 1012,
  kErrExpectedTo = 1013,
  kErrExpectedEnd = 1014,
  kErrExpectedFunction = 1015,
  kErrExpectedSub = 1016,
  kErrExpectedThen = 1017,
  kErrExpectedWend = 1018,
  kErrExpectedLoop = 1019,
  kErrExpectedNext = 1020,
  kErrExpectedCase = 1021,
  kErrExpectedSelect = 1022,
  kErrExpectedExpression = 1023,
  kErrExpectedStatement = 1024,
  kErrExpectedEndOfStatement = 1025,
  kErrExpectedInteger = 1026,
  kErrExpectedWhileUntil = 1027,
  kErrExpectedWhileUntilEnd = 1028,
  kErrExpectedWith = 1029,
  kErrInvalidNumber = 1031,
  kErrInvalidCharacter = 1032,
  kErrUnterminatedString = 1033,
  kErrInvalidMe = 1037,
  kErrLoopWithoutDo = 1038,
  kErrInvalidExit = 1039,
  kErrInvalidForVariable = 1040,
  kErrNameRedefined = 1041,
  kErrParensOnSubCall = 1044,
  kErrExpectedLiteral = 1045,
  kErrExpectedIn = 1046,
  kErrExpectedClass = 1047,
  kErrMustBeInClass = 1048,
  kErrExpectedLetSetGet = 1049,
  kErrExpectedProperty = 1050,
  kErrMultipleDefault = 1052,
  kErrClassEventArgs = 1053,
  kErrPropertyNeedsArg = 1054,
  kErrUnexpectedNext = 1055,
  // The script ran longer than the control's Timeout; never caught by On Error Resume Next.
  kErrTimeout = -2147467260,  // 0x80004004, operation aborted
};

// The text VBScript gives for an error number; "Unknown runtime error" for others.
std::string_view ErrorText(int32_t number);

// An error of a script: a syntax error from AddCode or a run-time error from running it.
// Line and column are 1-based; 0 when not known (an error raised outside any statement).
struct ScriptError {
  int32_t number = 0;
  std::string description;  // the plain text, as Err.Description shows it
  std::string detail;       // the name the error is about ("x" in "Variable is undefined: 'x'")
  std::string source;       // "Microsoft VBScript runtime error", ... or what Err.Raise gave
  std::string text;         // the source line the error is on
  int line = 0;
  int column = 0;

  // "description" or "description: 'detail'".
  std::string FullDescription() const;
};

inline constexpr std::string_view kRuntimeErrorSource = "Microsoft VBScript runtime error";
inline constexpr std::string_view kCompileErrorSource = "Microsoft VBScript compilation error";

// Thrown inside the interpreter only; ScriptControl turns it into an Error object.
struct ScriptException {
  ScriptError error;
  bool fatal = false;  // a timeout: not catchable by the script
};

[[noreturn]] void ThrowError(int32_t number, std::string_view detail = {});

}  // namespace vnt::script
