#include "mainport/paste_import.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include "core/line_code.h"
#include "mainport/line_splitter.h"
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
  // The text goes through the splitter in slices, so that no second copy of
  // it is held, whatever its size.
  LineSplitter splitter(kMaxImportLine);
  std::string l;
  auto take = [&](bool ended) {
    while (splitter.Next(l, ended)) {
      if (l.size() == 1 && (l[0] == kStx || l[0] == kEtx)) continue;
      if (IsPastedHeader(l)) line(std::string_view(&kStx, 1));
      line(l);
    }
  };
  for (std::size_t at = 0; at < text.size(); at += kBufferSize) {
    splitter.Add(text.substr(at, kBufferSize));
    take(false);
  }
  take(true);
  line(std::string_view(&kEtx, 1));
  if (std::fflush(f) != 0 || std::ferror(f) != 0) return errno != 0 ? errno : EIO;
  const int rc = std::fclose(file.release());
  return rc == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace quorlen
