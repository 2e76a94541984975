/*
 * Copies a server block of the configuration record into strings of its own, passing each text
 * slot through config::SlotText and taking the passive setting over unchanged.
 */
#include "transport/server_block.h"

#include "config/client_configuration.h"

namespace transport {

ServerBlock CopyServerBlock(const config::ServerBlock& block) {
  ServerBlock copy;
  copy.scheme = config::SlotText(block.scheme);
  copy.host_path = config::SlotText(block.host_path);
  copy.port = config::SlotText(block.port);
  copy.user_name = config::SlotText(block.user);
  copy.password = config::SlotText(block.password);
  copy.passive = block.passive;
  return copy;
}

}  // namespace transport
