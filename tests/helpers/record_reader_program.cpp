// Prints the configuration record the program itself carries, as FIELD=VALUE lines (passwords
// too), or "no record" when it carries none. Tests embed records into it and read them back.

#include <cstdio>
#include <optional>
#include <string>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "platform/embedded_record.h"

int main() {
  const std::optional<std::string> text = platform::ReadEmbeddedRecordText();
  if (!text) {
    std::puts("no record");
    return 0;
  }
  const config::ClientConfiguration record = config::DecodeClientConfiguration(*text);
  for (const config::RecordField& field : config::RecordFields()) {
    std::printf("%s=%s\n", field.name.c_str(), config::RecordFieldValue(record, field).c_str());
  }
  return 0;
}
