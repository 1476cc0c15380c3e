/*
 * Maps a scanner code-type byte to a symbology name by a linear search of a fixed table of 36
 * entries. A byte with no entry yields nullptr.
 */
#include "libs/scl/code_types.h"

namespace vnt::scl {
namespace {

// One table row: the code-type byte as it appears in packets, and the static name returned for it.
struct CodeTypeEntry {
  int code;
  const char* name;
};

// The scanner's code-type bytes. Numbers are stable: stored packets and the fixture files
// carry them.
constexpr CodeTypeEntry kCodeTypes[] = {
    {0x01, "UPC-A"},
    {0x02, "UPC-E"},
    {0x03, "EAN-13"},
    {0x04, "EAN-8"},
    {0x05, "Code 39"},
    {0x06, "Code 128"},
    {0x07, "Interleaved 2 of 5"},
    {0x08, "Codabar"},
    {0x09, "Code 93"},
    {0x0A, "MSI Plessey"},
    {0x0B, "Code 11"},
    {0x0C, "Industrial 2 of 5"},
    {0x0D, "Matrix 2 of 5"},
    {0x0E, "UPC-E1"},
    {0x0F, "GS1-128"},
    {0x10, "GS1 DataBar"},
    {0x11, "GS1 DataBar Limited"},
    {0x12, "GS1 DataBar Expanded"},
    {0x13, "Code 39 Full ASCII"},
    {0x14, "Code 32"},
    {0x15, "Telepen"},
    {0x16, "Trioptic Code 39"},
    {0x17, "ISBN"},
    {0x18, "ISSN"},
    {0x19, "UPC-A + 2"},
    {0x1A, "UPC-A + 5"},
    {0x1B, "EAN-13 + 2"},
    {0x1C, "EAN-13 + 5"},
    {0x1D, "EAN-8 + 2"},
    {0x1E, "EAN-8 + 5"},
    {0x20, "PDF417"},
    {0x21, "MicroPDF417"},
    {0x22, "QR Code"},
    {0x23, "Data Matrix"},
    {0x24, "Aztec"},
    {0x25, "MaxiCode"},
};

}  // namespace

// Returns the name of the first matching entry. Bytes with no entry, such as 0x00 or 0x1F, and
// values outside 0-255 give nullptr, which sclGetCodeType turns into an "Unknown" text.
const char* CodeTypeName(int code_type) {
  for (const auto& entry : kCodeTypes) {
    if (entry.code == code_type) return entry.name;
  }
  return nullptr;
}

}  // namespace vnt::scl
