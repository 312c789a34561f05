#include "mainport/paste_import.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include "core/line_code.h"
#include "platform/file_modes.h"

namespace quorlen {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool IsPastedHeader(std::string_view line) {
  return line.size() >= 40 && line[26] == '-' && line[39] == ':';
}

int WritePasteImport(const std::string& path, std::string_view text) {
  std::unique_ptr<std::FILE, FileCloser> file(CreateFileStream(path));
  if (!file) return errno != 0 ? errno : EIO;
  std::setvbuf(file.get(), nullptr, _IOFBF, kBufferSize);
  std::FILE* f = file.get();
  auto line = [f](std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fwrite("\r\n", 1, 2, f);
  };
  line(std::string_view(&kStx, 1));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(at, end - at);
    at = end;
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    if (l.size() == 1 && (l[0] == kStx || l[0] == kEtx)) continue;
    if (IsPastedHeader(l)) line(std::string_view(&kStx, 1));
    line(l);
  }
  line(std::string_view(&kEtx, 1));
  if (std::fflush(f) != 0 || std::ferror(f) != 0) return errno != 0 ? errno : EIO;
  const int rc = std::fclose(file.release());
  return rc == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace quorlen
