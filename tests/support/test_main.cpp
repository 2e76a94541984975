#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"

int main(int argc, char** argv) {
  // The network check's well-known sites are public; tests and the programs they start probe a
  // closed loopback port instead, so nothing here ever leaves the machine.
  if (!platform::EnvironmentValue("VELLORO_PROBE_SITES")) {
    platform::SetEnvironmentValue("VELLORO_PROBE_SITES", "http://127.0.0.1:9/");
  }
  // The Windows client shows its wizard wherever it can: the clients that tests start show
  // none, unless a test of the wizard's windows asks for them.
  if (!platform::EnvironmentValue("VELLORO_NO_WINDOWS")) {
    platform::SetEnvironmentValue("VELLORO_NO_WINDOWS", "1");
  }
  // The permission manager's machine-wide places are never the machine's own in a test: a test
  // that installs a service or serves the pipe names a folder and a systemctl of its own, and
  // everything else finds no unit folder, no manager to run and no service folder.
  for (const char* name :
       {"VELLORO_SYSTEMD_UNIT_DIR", "VELLORO_SYSTEMCTL", "VELLORO_SERVICE_RUNTIME_DIR"}) {
    if (!platform::EnvironmentValue(name))
      platform::SetEnvironmentValue(name, "/nonexistent/velloro-test-machine");
  }
  // Each test runs in a program of its own, so none may count on another to have set up COM.
  platform::PrepareThisThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
