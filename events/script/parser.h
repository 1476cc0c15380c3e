#pragma once

#include <memory>
#include <string_view>

#include "events/script/syntax_tree.h"

namespace vnt::script {

// Where code given to Execute or Eval runs: names that are locals of `procedure` or members
// of its class bind to them; the rest are globals.
struct DynamicScope {
  const Procedure* procedure = nullptr;
};

// Parses a whole script into a module. Throws ScriptException with a syntax error (1002 and
// kin) carrying the line and column of the offending token.
std::unique_ptr<Module> ParseModule(std::string_view source, DynamicScope scope = {});

// Parses one expression (for Eval); the module receives nothing but keeps the source lines.
ExprPtr ParseExpression(std::string_view source, DynamicScope scope = {});

}  // namespace vnt::script
