#pragma once

#include <string_view>

#include "core/ui_port.h"
#include "delivery/key_injector.h"

namespace vnt {

// The key language: types a text into the window that has the keyboard focus.
//   plain characters   the keys that produce them on the current layout
//   + ^ %              hold Shift, Ctrl, Alt for the next character or a "(...)" group
//   ( )                a group; ")" releases the modifiers the text pressed
//   {WORD count}       a named key, a delay, a date word or literal text (LookupKeyWord)
// key_delay milliseconds pass after every key; with caps_flag 1 Caps Lock is switched off
// while typing and restored afterwards. Ctrl, Alt and Shift held when the run starts are
// released for it and pressed again at its end.
void TypeKeys(std::string_view text, int key_delay, int caps_flag, KeyInjector& injector,
              UiPort& ui);

// One press and release of a key by its virtual-key code.
void PressKey(int vk, KeyInjector& injector);
// One character through the keyboard layout; modifiers_held is 1 when the text holds
// Shift, Ctrl or Alt, in which case the layout's own shift state is not applied.
void TypeChar(unsigned char c, int modifiers_held, KeyInjector& injector);

int CapsLockOn(KeyInjector& injector);
void ToggleCapsLock(KeyInjector& injector);

// The title of the key language's error box.
inline constexpr std::string_view kKeyParserErrorCaption = "Error report from Keytroke Parser";

}  // namespace vnt
