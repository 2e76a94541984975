#pragma once
#include <string>
namespace platform {
void ReportToSystemLog(const std::string& source, const std::string& text);
}
