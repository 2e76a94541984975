#pragma once

// The file manager that hands every operation to the permission manager over its pipe, so that
// a user without the rights can still change files in protected folders. Each object has a
// connection of its own, made at construction and ended at destruction; the service serves it
// on a thread of its own. A manager whose connection failed, or broke, fails every operation.

#include <cstdint>
#include <string>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/pipe_protocol.h"
#include "platform/named_pipe.h"

namespace PermissionManager {

class PipedFileManagement : public IClientFileManager {
 public:
  // Connects and greets the server (three tries).
  explicit PipedFileManagement(const std::string& pipe_name);
  // Closes the file it holds, then the connection.
  ~PipedFileManagement() override;
  PipedFileManagement(const PipedFileManagement&) = delete;
  PipedFileManagement& operator=(const PipedFileManagement&) = delete;

  [[nodiscard]] bool IsConnected() const { return pipe_.IsOpen(); }

  // A path that does not fit its field whole fails here, without a request: cut short it would
  // name another file. Like the standard manager, a file held from an earlier OpenFile is
  // closed first.
  bool OpenFile(const std::string& path, uint32_t desired_access, uint32_t creation_disposition,
                uint32_t flags_and_attributes) override;
  // Sends the bytes in requests of at most 8192, several before their replies have come
  // where the pipe lets the requests go ahead (PipeSendAheadBytes), gathered into writes of
  // up to PipeMessageBytes.
  // Fails when any piece was not written (the pieces sent after it may have been).
  bool WriteFile(const void* buffer, uint32_t count) override;
  // Asks for at most 8192 bytes a request until `count` have come or the file ends. While
  // the file goes on, it asks for the next pieces before the earlier ones have come. A short
  // piece ends the read, as it always did; should a piece asked for after it still bring
  // bytes (the file changed, or one read failed), the file reads as ended until it is opened
  // again, since those bytes were taken from it.
  uint32_t ReadFile(void* buffer, uint32_t count) override;
  bool CloseFile() override;
  bool CreateDirectoryPath(const std::string& path) override;
  bool CopyFile(const std::string& source, const std::string& destination) override;
  bool MoveFile(const std::string& source, const std::string& destination) override;
  bool DeleteFile(const std::string& path) override;
  bool DeleteDirectoryTree(const std::string& path) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  // The path field of this request holds 129 units only.
  bool SetFileAttributes(const std::string& path, uint32_t attributes) override;
  void SetFileTime(platform::FileTime creation, platform::FileTime last_access,
                   platform::FileTime last_write) override;
  bool WriteRegistryValue(const std::string& key_path, const std::string& value_name,
                          const std::string& action) override;
  std::string ReadRegistryValue(const std::string& value_path, const std::string& type) override;
  bool RegisterServer(const std::string& library_path) override;
  int32_t Unzip(const std::string& archive_path, const std::string& folder) override;

  // Tells the server to end its process; reads no reply.
  void SendFarewell();

 private:
  bool Greet();
  // Sends the code, the payload and the data. A failed write closes the connection.
  bool Send(PipeRequest code, const void* payload, size_t payload_size, const void* data,
            size_t data_size);
  // Sends the parts as one write (see platform::PipeConnection::Write). A failed write closes
  // the connection.
  bool SendParts(std::span<const platform::ByteSpan> parts);
  // Reads the next reply, or a part of it. A failed read closes the connection.
  bool Receive(void* reply, size_t reply_size);
  // Send, then Receive.
  bool Exchange(PipeRequest code, const void* payload, size_t payload_size, const void* data,
                size_t data_size, void* reply, size_t reply_size);
  template <typename Payload>
  bool Exchange(PipeRequest code, const Payload& payload, uint32_t& reply) {
    return Exchange(code, &payload, sizeof(payload), nullptr, 0, &reply, sizeof(reply));
  }
  // A request whose reply is a non-zero 32-bit value on success.
  template <typename Payload>
  bool Succeeds(PipeRequest code, const Payload& payload) {
    uint32_t reply = 0;
    return Exchange(code, payload, reply) && reply != 0;
  }
  bool PathRequest(PipeRequest code, const std::string& path);
  bool TwoPathRequest(PipeRequest code, const std::string& source, const std::string& destination);

  std::string pipe_name_;
  platform::PipeConnection pipe_;
  // Files opened on the current connection.
  uint32_t opened_count_ = 0;
  // The server's number of the file opened through this manager; 0 when none.
  uint32_t file_number_ = 0;
  // How many READ requests ReadFile may have on their way: it grows while the file goes on.
  uint32_t read_window_ = 1;
  // Bytes of the open file were read ahead and dropped: it reads as ended.
  bool read_gap_ = false;
};

}  // namespace PermissionManager
