#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/message_box.h"
#include "platform/runtime.h"
#include "resources/string_table.h"
#include "tavrel.h"

void ShowError(const std::string& text) {
  MessageBoxW(nullptr, text, "Syntax error!", MB_ICONERROR);
}

// Memory ran out inside the engine, which cannot go on or be taken apart:
// the message, then the end, the documents released with the process.
[[noreturn]] void RunOutOfMemory(const char* url, int32_t line) {
  const char* reason = "Not enough memory";
  try {
    ShowError(url ? Format("%s\n\rurl=%s\rline=%d", reason, url, line) : std::string(reason));
  } catch (const std::bad_alloc&) {
    const char text[] = "Syntax error!\nNot enough memory\n";
    WriteAll(STDERR_FILENO, text, sizeof text - 1);
  }
  std::_Exit(2);
}

// The end of a run. The system takes the process's memory back at once, so
// the documents, the compiled stylesheet and the libraries' globals are not
// taken apart first; builds that check for leaks free them all, on the
// thread whose heaps hold them.
void EndRun(int status) {
#ifdef TAVREL_PLAIN_ALLOCATOR
  (void)status;
  ReleaseDocuments();
#else
  std::_Exit(status);
#endif
}

[[noreturn]] void RunTransform() {
  if (ParamCount() != 3) {
    ShowError(LoadResString(IDS_USAGE));
    std::exit(1);
  }
  SetMemoryShortageHandler(RunOutOfMemory);
  const std::string exe = GetModuleFileName();
  ExeDir = exe.substr(0, exe.rfind('/') + 1);

  // The stages, the message box and the release run on one thread, with a
  // stack that the engine's limits on recursion fit; the engine's heaps
  // belong to that thread.
  int status = 0;
  RunOnLargeStack([&status] {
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
      status = 2;
    }
    EndRun(status);
  });
  std::exit(status);
}

int main(int argc, char** argv) {
  PrepareProcess();
  SetCommandLine(argc, argv);
  RunTransform();
}
