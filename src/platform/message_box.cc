#include "platform/message_box.h"

#include <unistd.h>

#include "platform/runtime.h"

std::string ConsoleMessage(const std::string& text, const std::string& caption) {
  std::string result = caption + '\n';
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += '\n';
    } else {
      result += text[i];
    }
  }
  result += '\n';
  return result;
}

int MessageBoxW(void*, const std::string& text, const std::string& caption, unsigned) {
  const std::string message = ConsoleMessage(text, caption);
  WriteAll(STDERR_FILENO, message.data(), message.size());  // nowhere else to tell
  return IDOK;
}
