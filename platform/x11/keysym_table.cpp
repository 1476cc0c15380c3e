#include "platform/x11/keysym_table.h"

#include <array>

namespace vnt {
namespace {

constexpr uint32_t kUnicodeKeysym = 0x1000000;

struct VkKeysyms {
  int vk;
  uint32_t keysym;
  uint32_t second;  // 0 when the key has one keysym
};

// Named keys. Letters, digits, the keypad digits and F1-F24 follow from ranges below.
constexpr VkKeysyms kNamedKeys[] = {
    {3, 0xff6b, 0},         // Cancel: Break
    {8, 0xff08, 0},         // BackSpace
    {9, 0xff09, 0},         // Tab
    {10, 0xff0a, 0},        // Linefeed
    {12, 0xff0b, 0},        // Clear
    {13, 0xff0d, 0},        // Return
    {16, 0xffe1, 0xffe2},   // Shift_L, Shift_R
    {17, 0xffe3, 0xffe4},   // Control_L, Control_R
    {18, 0xffe9, 0xffea},   // Alt_L, Alt_R
    {19, 0xff13, 0},        // Pause
    {20, 0xffe5, 0},        // Caps_Lock
    {27, 0xff1b, 0},        // Escape
    {32, 0x0020, 0},        // space
    {33, 0xff55, 0},        // Prior
    {34, 0xff56, 0},        // Next
    {35, 0xff57, 0},        // End
    {36, 0xff50, 0},        // Home
    {37, 0xff51, 0},        // Left
    {38, 0xff52, 0},        // Up
    {39, 0xff53, 0},        // Right
    {40, 0xff54, 0},        // Down
    {41, 0xff60, 0},        // Select
    {42, 0xff61, 0},        // Print
    {43, 0xff62, 0},        // Execute
    {44, 0xff61, 0},        // Print (snapshot)
    {45, 0xff63, 0},        // Insert
    {46, 0xffff, 0},        // Delete
    {47, 0xff6a, 0},        // Help
    {91, 0xffeb, 0},        // Super_L
    {92, 0xffec, 0},        // Super_R
    {93, 0xff67, 0},        // Menu
    {95, 0x1008ff2f, 0},    // XF86Sleep
    {106, 0xffaa, 0},       // KP_Multiply
    {107, 0xffab, 0},       // KP_Add
    {108, 0xffac, 0},       // KP_Separator
    {109, 0xffad, 0},       // KP_Subtract
    {110, 0xffae, 0},       // KP_Decimal
    {111, 0xffaf, 0},       // KP_Divide
    {144, 0xff7f, 0},       // Num_Lock
    {145, 0xff14, 0},       // Scroll_Lock
    {160, 0xffe1, 0},       // Shift_L
    {161, 0xffe2, 0},       // Shift_R
    {162, 0xffe3, 0},       // Control_L
    {163, 0xffe4, 0},       // Control_R
    {164, 0xffe9, 0},       // Alt_L
    {165, 0xffea, 0xfe03},  // Alt_R, ISO_Level3_Shift
    {166, 0x1008ff26, 0},   // XF86Back
    {167, 0x1008ff27, 0},   // XF86Forward
    {168, 0x1008ff29, 0},   // XF86Refresh
    {169, 0x1008ff28, 0},   // XF86Stop
    {170, 0x1008ff1b, 0},   // XF86Search
    {171, 0x1008ff30, 0},   // XF86Favorites
    {172, 0x1008ff18, 0},   // XF86HomePage
    {173, 0x1008ff12, 0},   // XF86AudioMute
    {174, 0x1008ff11, 0},   // XF86AudioLowerVolume
    {175, 0x1008ff13, 0},   // XF86AudioRaiseVolume
    {176, 0x1008ff17, 0},   // XF86AudioNext
    {177, 0x1008ff16, 0},   // XF86AudioPrev
    {178, 0x1008ff15, 0},   // XF86AudioStop
    {179, 0x1008ff14, 0},   // XF86AudioPlay
    {180, 0x1008ff19, 0},   // XF86Mail
    {181, 0x1008ff32, 0},   // XF86AudioMedia
    {182, 0x1008ff33, 0},   // XF86MyComputer
    {183, 0x1008ff1d, 0},   // XF86Calculator
    {186, 0x003b, 0},       // OEM 1: semicolon
    {187, 0x003d, 0},       // OEM plus: equal
    {188, 0x002c, 0},       // OEM comma
    {189, 0x002d, 0},       // OEM minus
    {190, 0x002e, 0},       // OEM period
    {191, 0x002f, 0},       // OEM 2: slash
    {192, 0x0060, 0},       // OEM 3: grave
    {219, 0x005b, 0},       // OEM 4: bracketleft
    {220, 0x005c, 0},       // OEM 5: backslash
    {221, 0x005d, 0},       // OEM 6: bracketright
    {222, 0x0027, 0},       // OEM 7: apostrophe
    {226, 0x003c, 0},       // OEM 102: less
};

// Windows-1252 code points of 0x80-0x9F (undefined positions keep their C1 value).
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct LegacyKeysym {
  uint32_t code_point;
  uint32_t keysym;
};
// Keysyms that layouts use for these characters instead of the Unicode form.
constexpr LegacyKeysym kLegacyKeysyms[] = {
    {0x20AC, 0x20ac}, {0x201A, 0x0afd}, {0x201E, 0x0afe}, {0x2026, 0x0aae}, {0x2020, 0x0af1},
    {0x2021, 0x0af2}, {0x2030, 0x0ad5}, {0x0160, 0x01a9}, {0x0152, 0x13bc}, {0x017D, 0x01ae},
    {0x2018, 0x0ad0}, {0x2019, 0x0ad1}, {0x201C, 0x0ad2}, {0x201D, 0x0ad3}, {0x2022, 0x0ae6},
    {0x2013, 0x0aa9}, {0x2014, 0x0aaa}, {0x2122, 0x0ac9}, {0x0161, 0x01b9}, {0x0153, 0x13bd},
    {0x017E, 0x01be}, {0x0178, 0x13be},
};

}  // namespace

std::vector<uint32_t> KeysymsForVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return {static_cast<uint32_t>(vk - 'A' + 'a')};
  if (vk >= '0' && vk <= '9') return {static_cast<uint32_t>(vk)};
  if (vk >= 96 && vk <= 105) return {static_cast<uint32_t>(0xffb0 + vk - 96)};    // KP_0..KP_9
  if (vk >= 112 && vk <= 135) return {static_cast<uint32_t>(0xffbe + vk - 112)};  // F1..F24
  for (const VkKeysyms& key : kNamedKeys) {
    if (key.vk != vk) continue;
    if (vk == 18) return {key.keysym, key.second, 0xffe7, 0xffe8};  // and Meta_L, Meta_R
    if (key.second != 0) return {key.keysym, key.second};
    return {key.keysym};
  }
  return {};
}

uint32_t Cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
  return c;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const uint32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(ch));
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::vector<uint32_t> KeysymsForCharacter(unsigned char c) {
  switch (c) {
    case 8:
      return {0xff08};
    case 9:
      return {0xff09};
    case 10:
    case 13:
      return {0xff0d};
    case 27:
      return {0xff1b};
    default:
      break;
  }
  if (c < 0x20 || c == 0x7f) return {kUnicodeKeysym + c};
  if (c < 0x7f) return {c};
  if (c >= 0xA0) return {c, kUnicodeKeysym + c};
  const uint32_t code_point = Cp1252ToUnicode(c);
  for (const LegacyKeysym& legacy : kLegacyKeysyms) {
    if (legacy.code_point == code_point) return {legacy.keysym, kUnicodeKeysym + code_point};
  }
  return {kUnicodeKeysym + code_point};
}

}  // namespace vnt
