// The message box: the one way tavrel tells a person what went wrong.
#pragma once

#include <string>

constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

// Writes `caption` on a line of its own to standard error, then `text` with
// each CR LF, lone CR and lone LF ending a line, and a final line break.
// Returns IDOK.
int MessageBoxW(void* owner, const std::string& text, const std::string& caption, unsigned type);

// `caption` and `text` as they are written to standard error.
std::string ConsoleMessage(const std::string& text, const std::string& caption);
