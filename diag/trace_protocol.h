#pragma once

#include <cstddef>

// How trace lines reach the debug viewer over X11, shared by the sender (diag/trace_sender)
// and the viewer (tools/dbgview).
//
//  1. The viewer is the top-level window whose title (_NET_WM_NAME, else WM_NAME) is exactly
//     kTraceViewerTitle.
//  2. The sender writes the line's bytes, with a terminating NUL, as property
//     kTraceDataAtom (type STRING, format 8) on a window of its own, and sends the viewer a
//     ClientMessage of type kTraceMessageAtom, format 32, with the fields below.
//  3. The viewer reads the property (deleting it), shows the line, and answers with a
//     ClientMessage of type kTraceAnswerAtom to the sender's window, carrying the same
//     fields back. The sender waits for that answer before it returns.
namespace vnt::diag {

inline constexpr const char* kTraceViewerTitle = "MRVN DEBUGGER";
inline constexpr const char* kTraceMessageAtom = "_MRVN_TRACE";
inline constexpr const char* kTraceAnswerAtom = "_MRVN_TRACE_ANSWER";
inline constexpr const char* kTraceDataAtom = "_MRVN_TRACE_DATA";

// The 32-bit fields of both client messages.
enum TraceMessageField : int {
  kTraceFieldSender = 0,     // the window holding the property
  kTraceFieldProperty = 1,   // the property's atom
  kTraceFieldSerial = 2,     // counts the sender's lines; the answer repeats it
  kTraceFieldByteCount = 3,  // bytes of the line, its terminating NUL included
  kTraceFieldKind = 4,       // 0: a text line
};

// A trace line: this prompt and the text, at most kTraceLineLimit characters in all.
inline constexpr const char* kTracePrompt = "VNT> ";
inline constexpr size_t kTraceLineLimit = 2047;

}  // namespace vnt::diag
