#include <gtest/gtest.h>

#include "platform/environment.h"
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
  // Each test runs in a program of its own, so none may count on another to have set up COM.
  platform::EnsureComForThisThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
