#pragma once
// What the programs ask of the page, in page_library.js; the page's side is index.html's `page`.
#include <cstdint>

extern "C" {
// Shows a picture of width x height pixels, four bytes each (red, green, blue, alpha), row by row.
void mirval_page_show(const uint8_t* rgba, int width_px, int height_px);
// The picture as the end sequence begins: what the page shows after the end and saves.
void mirval_page_keep(const uint8_t* rgba, int width_px, int height_px);
// Waits until a key comes or wait_ms pass (0: only lets the page's events in; negative: no time
// limit). The program sleeps meanwhile, and the page goes on.
void mirval_page_wait(int wait_ms);
// The next key event into text and code (each NUL-ended, cut to its size); returns its shift
// states (kPageShift...) or -1 when none waits.
int mirval_page_take_key(char* text, int text_size, char* code, int code_size);
// The value the page's address gives the setting into value (NUL-ended, cut to its size); returns
// its length, or -1 when the address does not name it.
int mirval_page_setting(const char* name, char* value, int value_size);
// The names of the MIRVAL_ settings in the address, separated by spaces, as mirval_page_setting.
int mirval_page_setting_names(char* names, int names_size);
// The run ended with the exit code (or interrupted: ended by the way out, as SIGINT does).
void mirval_page_ended(int exit_code, int interrupted);
}

namespace host {

// The shift states of mirval_page_take_key, one bit each.
inline constexpr int kPageShift = 1;
inline constexpr int kPageCtrl = 2;
inline constexpr int kPageAlt = 4;
inline constexpr int kPageCapsLock = 8;
inline constexpr int kPageNumLock = 16;

}  // namespace host
