#include <cstdlib>
#include <new>

#include "platform/message_box.h"
#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

void ShowError(const std::string& text) {
  MessageBoxW(nullptr, text, "Syntax error!", MB_ICONERROR);
}

// Ends the process. The system takes its memory back at once, so the
// documents, the compiled stylesheet and the libraries' globals are not
// taken apart first; builds that check for leaks free them all.
[[noreturn]] void End(int status) {
#ifdef TAVREL_PLAIN_ALLOCATOR
  ReleaseDocuments();
  std::exit(status);
#else
  std::_Exit(status);
#endif
}

[[noreturn]] void RunTransform() {
  if (ParamCount() != 3) {
    ShowError(LoadResString(IDS_USAGE));
    std::exit(1);
  }
  const std::string exe = GetModuleFileName();
  ExeDir = exe.substr(0, exe.rfind('/') + 1);

  bool failed = false;
  std::string failure;
  try {
    CreateDocuments();
    LoadXmlFile();
    LoadXslFile();
    TransformToFile();
  } catch (const Failure& e) {
    failed = true;
    failure = e.what();
  } catch (const std::bad_alloc&) {
    failed = true;
    failure = "Not enough memory";
  }
  if (failed) {
    ShowError(failure);
    End(2);
  }
  End(0);
}

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  RunTransform();
}
