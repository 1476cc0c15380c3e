#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "events/script/host_services.h"
#include "events/script/value.h"

namespace vnt::script {

// Late binding for the host: objects created by ProgID and invoked by member name with
// variant arguments, failures reported with COM's codes so that the host's binding can
// format them as it formats any COM error.
inline constexpr int32_t kComUnknownName = static_cast<int32_t>(0x80020006);   // DISP_E_UNKNOWNNAME
inline constexpr int32_t kComException = static_cast<int32_t>(0x80020009);     // DISP_E_EXCEPTION
inline constexpr int32_t kComBadParamCount = static_cast<int32_t>(0x8002000E); // DISP_E_BADPARAMCOUNT
inline constexpr int32_t kComTypeMismatch = static_cast<int32_t>(0x80020005);  // DISP_E_TYPEMISMATCH
inline constexpr int32_t kComInvalidClass = static_cast<int32_t>(0x800401F3);  // CO_E_CLASSSTRING

struct DispatchError {
  int32_t code = 0;         // one of the codes above
  int32_t scode = 0;        // for kComException: the error's own code (0x800A0000 | number)
  std::string description;  // for kComException: the error's text
  std::string source;       // for kComException: where it came from
  std::string member;       // the member (or ProgID) being used
};

// The HRESULT form of a script error number: 0x800A0000 | number for VBScript's numbers;
// numbers that already are HRESULTs (negative) stay as they are.
int32_t ScriptErrorCode(int32_t number);

// Creates "MSScriptControl.ScriptControl" (a ScriptControl using `host`) or one of the
// objects scripts create (Scripting.Dictionary, ...). Nothing, with kComInvalidClass, for an
// unknown ProgID.
std::optional<Value> CreateAutomationObject(std::string_view prog_id, const ScriptHost& host,
                                            DispatchError* error);

// Invokes a member by name (kInvokeMethod, kInvokeGet, kInvokeLet, kInvokeSet; a put passes
// the value as the last argument). Nothing on failure, with the error filled in.
std::optional<Value> InvokeByName(const Value& object, std::string_view member, int kind,
                                  std::span<const Value> args, DispatchError* error);

// "COM error code %d (0x%X)\n<message>\n<system text>\nmember: <member>", the report the
// host's binding shows.
std::string FormatComErrorReport(int32_t code, std::string_view message,
                                 std::string_view system_text, std::string_view member);

// The exception details appended to a failed invoke's report: "\nCOM Error %X:" with the
// error's code, then "\nException desc: %s" and "\nException source: %s" when present.
std::string FormatExceptionDetails(const DispatchError& error);

}  // namespace vnt::script
