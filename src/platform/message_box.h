// The message box: the one way tavrel tells a person what went wrong. The
// graphical toolkit stays behind this module and is loaded only to show a
// dialog.
#pragma once

#include <string>

constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

// Writes `caption` on a line of its own to standard error, then `text` with
// each CR LF, lone CR and lone LF ending a line, and a final line break.
// When a display is named and standard error is not a terminal, it then also
// shows a modal GTK error dialog with `caption` as its title and one OK
// button, and returns once that is dismissed; without GTK, or when the display
// cannot be reached, standard error alone gets the message. Returns IDOK.
int MessageBoxW(void* owner, const std::string& text, const std::string& caption, unsigned type);

// `text` with every CR LF, lone CR and lone LF as one LF.
std::string LinesEndedByLf(const std::string& text);
// `caption` and `text` as they are written to standard error.
std::string ConsoleMessage(const std::string& text, const std::string& caption);
