#pragma once

// Reads and writes small local XML files (the client status file) through the client file
// manager, so that the permission manager writes them when the folder is protected. The files
// are in the system's ANSI code page, without declaration or byte-order mark, one element a
// line:
//
//   <Configuration>CR LF
//   TAB <NumExecutions>3</NumExecutions> CR LF
//   </Configuration>CR LF

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/file_manager_factory.h"
#include "xml/document.h"

namespace session {

class XmlFile {
 public:
  // The longest line written, in bytes of the code page, CR LF included.
  static constexpr size_t kMaxLineBytes = 1024;

  explicit XmlFile(PermissionManager::FileManagerFactory& file_managers)
      : file_managers_(file_managers) {}
  // Closes the output file and releases the document.
  ~XmlFile() = default;
  XmlFile(const XmlFile&) = delete;
  XmlFile& operator=(const XmlFile&) = delete;

  // Replaces the document with the file's content. False, with no document, when no document
  // can be created, the file cannot be opened, it is larger than xml::DocumentSizeLimit()
  // (read no further than that) or it is not well-formed.
  [[nodiscard]] bool Load(const std::string& path);
  // Why the last Load failed, where the file itself was refused; empty otherwise.
  [[nodiscard]] const std::string& LoadRefusal() const { return load_refusal_; }
  // When not empty, joined with "/" in front of every value name ("Configuration").
  void SetBasePath(std::string base_path) { base_path_ = std::move(base_path); }
  // The text of the first element at the value's path. False, leaving `value` as it is, when
  // there is none or no document is loaded.
  [[nodiscard]] bool GetValue(const std::string& name, std::string& value) const;
  // The value's leading decimal digits (with a sign); 1 when the element is missing, 0 when
  // its text has no digits. Returns what GetValue returned.
  bool GetInt(const std::string& name, int32_t& value) const;
  void Release() { document_.reset(); }

  // Opens the file for writing through a new file manager, creating or truncating it.
  [[nodiscard]] bool Create(const std::string& path);
  // The writes do nothing and give false while no file is open. A line longer than
  // kMaxLineBytes is not written at all (false), so the file never holds a cut element.
  bool WriteOpenTag(const std::string& name);
  bool WriteCloseTag(const std::string& name);
  // Writes nothing for an empty value, which leaves the element out. "&", "<" and ">" in the
  // value are escaped, so any text reads back as it was.
  bool WriteElement(const std::string& name, const std::string& value);
  bool WriteInt(const std::string& name, int32_t value);

 private:
  bool WriteLine(const std::string& line);

  std::optional<xml::Document> document_;
  std::string load_refusal_;
  std::string base_path_;
  std::unique_ptr<PermissionManager::IClientFileManager> output_file_;
  PermissionManager::FileManagerFactory& file_managers_;
};

}  // namespace session
