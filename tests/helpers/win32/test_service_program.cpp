// Test helper: a Windows service that tests install, control and delete.
//   test_service EVENT_FILE STOP_MS
// Run by the Service Control Manager. Accepts stop, pause and continue and reports each state;
// appends a line to EVENT_FILE for each event: "start" when it runs, then "stop", "pause" and
// "continue" as the controls arrive. A stop takes STOP_MS (stop pending) before the service
// reports itself stopped and the process ends.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string event_file;
constexpr DWORD kHoldUntilReleased = 0xFFFFFFFF;
DWORD stop_ms = 0;
SERVICE_STATUS_HANDLE status_handle = nullptr;
SERVICE_STATUS status = {};
HANDLE stop_event = nullptr;

void Record(const char* event) {
  if (FILE* out = std::fopen(event_file.c_str(), "ab")) {
    std::fprintf(out, "%s\n", event);
    std::fclose(out);
  }
}

void Report(DWORD state) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING
                                  ? 0
                                  : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwWaitHint = state == SERVICE_STOP_PENDING ? stop_ms + 1000 : 0;
  ++status.dwCheckPoint;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      Record("stop");
      Report(SERVICE_STOP_PENDING);
      SetEvent(stop_event);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      Record("pause");
      Report(SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      Record("continue");
      Report(SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  status_handle = RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
  if (status_handle == nullptr)
    return;
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Record("start");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(stop_event, INFINITE);
  if (stop_ms == kHoldUntilReleased) {
    // Stopping until the test lets go (a file beside the events), at most a minute: however
    // slowly a loaded machine runs the test's queries, the stop is still pending.
    const std::string release = event_file + ".release";
    for (int i = 0; i < 600 && GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(100);
  } else {
    Sleep(stop_ms);
  }
  Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  event_file = argv[1];
  stop_ms = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  // An own-process service: the manager does not look at the name.
  wchar_t name[] = L"VelloroTestService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
