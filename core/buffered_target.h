#pragma once
// The output of a copy and of printing to a file: an open target file behind
// a 16,384-byte buffer of its own. Bytes collect in the buffer and go to the file
// when the fill reaches the flush limit; the limit drops when the target's
// volume runs low, so a nearly full volume is written in small steps. The
// target counts the space it uses (FreeKB, one KB per 1,024 bytes put), and
// the copy engine asks for a new target when fewer than 6 KB are left.
//
// Nothing put is ever lost: bytes that cannot be written stay in the buffer
// (which then grows past its size) and FreeKB drops to 0, so the engine's
// next check asks for a new target, and the kept bytes go there. Closing a
// target keeps the buffer's bytes for the next one in the same way.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/named_file.h"

namespace quorlen {

inline constexpr std::size_t kTargetBufferSize = 16384;
// A target is only ever a regular file of the user the program runs as,
// named directly (never through a symbolic link at its last part). A copy
// is written into a new file beside the name and renamed over it when the
// target is closed (platform/named_file.h): a second name of another file
// at the name (a hard link to a data file, say) keeps its bytes, and the
// named file is never seen half written. A target written in place (added
// to, or printed into while the program runs) is refused when the name is
// one of several names of its file. New files get the program's file mode
// less the umask; a replaced file keeps its mode. What else a name may
// point at is refused with these errno values:
//   ELOOP   the name is a symbolic link (also a dangling one)
//   EISDIR  a folder
//   ENODEV  not a regular file (a fifo, a device, a socket)
//   EPERM   a file of another user
//   EMLINK  (in place) one of several names of a file
// Why a target could not be opened, for the user and the error log: "a
// symbolic link", "a file of another user", ... or the system's text.
std::string TargetErrorText(int err);
// Below this many KB free the engine asks for a new target.
inline constexpr std::int64_t kMinTargetFreeKB = 6;

class BufferedTarget {
 public:
  BufferedTarget();
  ~BufferedTarget();
  BufferedTarget(const BufferedTarget&) = delete;
  BufferedTarget& operator=(const BufferedTarget&) = delete;

  // Begins a new file for path, which takes the name when the target is
  // closed (an existing file keeps what it holds until then); closes the
  // target open before. 0 or an errno value.
  int Create(const std::string& path);
  // Opens path to add at its end, in place (created when missing). 0 or an
  // errno value.
  int OpenAppend(const std::string& path);
  // As Create: a target that may yet receive nothing changes nothing.
  int OpenUnchanged(const std::string& path);
  // Opens path to write it in place from its start (created when missing),
  // for output that runs until the user stops it, which a reader may follow
  // as it grows; what it holds stays until Empty(). 0 or an errno value.
  int OpenInPlace(const std::string& path);
  // Empties the open target. 0 or an errno value.
  int Empty();
  // Closes the target without giving the name anything: a new file begun
  // goes, and a file made in place goes when it is still empty.
  void CloseDroppingNewEmpty();
  bool IsOpen() const { return Fd() >= 0; }
  // The last opening found no file at the name.
  bool CreatedNew() const { return createdNew_; }

  // Puts bytes into the buffer, writing it out each time its fill reaches the
  // limit, and counts them against FreeKB.
  void Put(std::string_view bytes);
  // A length byte (bytes.size(), at most 255) followed by the bytes.
  void PutCounted(std::string_view bytes);

  // Writes what the buffer holds. 0 or the errno of the failed write; the
  // bytes not written stay in the buffer.
  int Flush();
  // Closes the file (a new file takes the name now); the buffer keeps its
  // bytes for the next target. 0 or the errno of the failure.
  int Close();
  // Flush, then close. 0 or the first errno.
  int FlushAndClose();
  // Empties the buffer without writing it.
  void Discard();

  // The flush limit for a volume with freeKB free: (freeKB - 5) x 1024 below
  // 10 KB, else the whole buffer; a multiple of 64, at least 64.
  void SetLimitForFreeKB(std::int64_t freeKB);
  void SetLimit(std::size_t limit);

  std::size_t BufferPos() const { return buf_.size(); }  // CopyBufferPos
  std::size_t Limit() const { return limit_; }           // CopyBufferLimit
  // Free space of the target's volume in KB as the target counts it
  // (CopyFreeKB); set from a measurement, lowered by what is put.
  std::int64_t FreeKB = 0;
  std::int64_t BytesCounted = 0;  // bytes put since FreeKB was last lowered
  // The errno of the last failed write, 0 when every write succeeded.
  int LastError() const { return lastError_; }

 private:
  int OpenWith(const std::string& path, int flags);
  int Fd() const { return replacement_.IsOpen() ? replacement_.Fd() : fd_; }
  void Count(std::size_t n);

  NamedFile replacement_;
  int fd_ = -1;  // a target written in place
  bool createdNew_ = false;
  std::string path_;  // the name the target was opened under
  std::string buf_;
  std::size_t limit_ = kTargetBufferSize;
  int lastError_ = 0;
};

}  // namespace quorlen
