#pragma once
// The N7 trace expander: walks the lines of a displayed RRN 121 report, finds
// the hexadecimal message dumps and inserts the decoded text of each message
// right after the line that completed it.
//
// All state of one expansion lives in N7Expansion; nothing is shared between
// expansions or with the rest of the program, so the expansion is a pure
// function of the lines, the RRN, the text files and the layout setting.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "n7/text_files.h"

namespace quorlen {

inline constexpr std::uint16_t kN7TraceRrn = 121;
// The collected dump of one message never grows beyond this many characters.
inline constexpr std::size_t kN7HexBufferSize = 255;

// The report's lines with its N7 traces expanded; the lines unchanged unless
// rrn is 121. textsFolder is the folder of the text files (see N7FolderOf).
// NewN7Type: old-layout dumps start with the service information octet (on)
// or directly with the message type (off).
std::vector<std::string> ExpandN7Messages(const std::vector<std::string>& lines, std::uint16_t rrn,
                                          const std::string& textsFolder, bool NewN7Type = true);
// The same with texts already at hand; files not yet loaded are read from
// texts' folder.
std::vector<std::string> ExpandN7Messages(const std::vector<std::string>& lines, std::uint16_t rrn,
                                          N7TextFiles& texts, bool NewN7Type = true);

// The state of one expansion, shared by the expander and the decoders.
struct N7Expansion {
  N7Expansion(N7TextFiles& texts, bool newN7Type)
      : files(texts), N7Folder(texts.Folder()), NewN7Type(newN7Type) {}

  N7TextFiles& files;
  std::string N7Folder;  // the folder named in warning lines
  bool NewN7Type;

  std::vector<std::string> N7TextList;  // the output
  std::string N7HexBuffer;              // the collected dump, at most 255 characters
  // The dump had more characters than the buffer keeps (blanks aside).
  bool N7HexBufferCut = false;
  // The message's decoding ended where its dump ended.
  bool MessageCutShort = false;
  std::uint8_t N7LineState = 0;
  std::string N7OutputLine;  // the line the parameter decoders build piece by piece
  bool DecodingEnabled = false;
  bool HeaderPending = true;
  std::string MessageMnemonic;
  std::string MessageLine;  // working line of the SIO, SI and message type lines

  // Adds the line when it holds a character other than a blank, and then
  // empties N7OutputLine; a blank or empty line changes nothing.
  void AddOutputLine(std::string_view line);
  // Adds N7OutputLine when it is not empty.
  void FlushOutputLine();

  // Ends the decoding of the message with a line that names what its dump
  // lacks ("octets 5 to 8 of Called partys number"): nothing past the end
  // of a dump is shown.
  void SayDumpCutShort(std::string_view missing);

  void SetHexBuffer(std::string_view text);
  void AppendHexBuffer(std::string_view text);

  // The line machine and keyword tests for one report line.
  void ExpandLine(const std::string& line);
};

}  // namespace quorlen
