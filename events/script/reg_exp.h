#pragma once

#include "events/script/value.h"

namespace vnt::script {

// VBScript.RegExp on PCRE2 (whose matcher keeps its backtracking off the C stack, so long
// subjects cannot overflow it), with JScript's meaning of '$' and \uXXXX.
Object* NewRegExp();

}  // namespace vnt::script
