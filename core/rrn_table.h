#pragma once
// The RRN table and the sound table.
//
// Every report carries a report reference number (RRN) that tells what kind of
// report it is. The RRN table "Quorlen.Rrn" gives each RRN its report group
// (1..40; an RRN not in the table belongs to group 0), the sound that
// announces it and whether it starts an alarm call-out. The sound table
// "Quorlen.Snd" names the sounds: 1..5 are fixed system sounds, 6..99 wave
// files.
//
// Quorlen.Rrn holds one line per entry in ascending RRN order, the sentinel's
// line first, each 14 characters:
//   " " rrrrr " " gg " " ss " " Y|N      (five-digit RRN, group, sound, alarm)
// Quorlen.Snd holds the lines "nn name" for the sounds 01..99.
//
// The lookup is a binary search that relies on the ascending order and on the
// sentinel (RRN 0, group 0) in entry 1. The reader keeps that order whatever
// a hand-edited file holds.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorlen {

struct SharedState;

inline constexpr const char* kRrnFileName = "Quorlen.Rrn";
inline constexpr const char* kSoundFileName = "Quorlen.Snd";

// Entries of the RRN table, the sentinel included, so at most 1999 RRNs.
inline constexpr int kRrnTableEntries = 2000;
inline constexpr int kSoundTableEntries = 100;  // numbered 0..99; 0 is not used
inline constexpr std::uint8_t kMaxReportGroup = 40;
inline constexpr std::uint8_t kMaxSoundNumber = 99;
inline constexpr std::int16_t kMaxRrn = 32767;
// A line with a blank and a capital A in columns 10-11 carries this sound.
inline constexpr std::uint8_t kSoundOfLetterA = 64;
inline constexpr int kSystemSoundCount = 5;
inline constexpr std::size_t kRrnLineMax = 152;
inline constexpr std::size_t kSoundFileNameMax = 255;

struct TRrnTypeEntry {
  std::int16_t Rrn = 0;
  std::uint8_t Group = 0;      // 1..40, 0 for none
  std::uint8_t Sound = 0;      // 0 none, 1..5 system sounds, 6..99 wave files
  std::uint8_t AlarmFlag = 0;  // 1: a report with this RRN starts an alarm call-out

  friend bool operator==(const TRrnTypeEntry&, const TRrnTypeEntry&) = default;
};

// Entries numbered 1..kRrnTableEntries, as the RRN dialog's rows number them;
// element 0 is not used.
using RrnTypeArray = std::array<TRrnTypeEntry, kRrnTableEntries + 1>;

struct TSoundEntry {
  std::uint8_t Number = 0;  // the entry's own number once read
  std::string FileName;     // wave file, fixed system-sound name, or empty
};
using SoundArray = std::array<TSoundEntry, kSoundTableEntries>;

// The fixed sounds 1..5 (element n-1): the name written to and shown from the
// sound table, and the message-beep kind the sound plays as.
struct SystemSound {
  std::string_view Name;
  unsigned BeepType;
};
inline constexpr std::array<SystemSound, kSystemSoundCount> kSystemSounds{{
    {"(Windows) Asterisk", 64},
    {"(Windows) Exclamation", 48},
    {"(Windows) Critical stop", 16},
    {"(Windows) Question", 32},
    {"(Windows) Default Sound", 0},
}};

// The RRN and sound tables. They exist only between InitScrollBuffer and
// ReleaseScrollBuffer.
struct RrnTables {
  std::unique_ptr<RrnTypeArray> RrnTypeTable;
  std::int16_t RrnCount = 0;  // valid entries, the sentinel included
  std::unique_ptr<SoundArray> SoundTable;
};

// Creates both tables: RRN entries zeroed, sound names empty.
void AllocateRrnTables(RrnTables& t);
// Frees both tables; the lookup must not run afterwards.
void ReleaseRrnTables(RrnTables& t);

// Fills RrnTypeTable, RrnCount and SoundTable from WorkDir's Quorlen.Rrn and
// Quorlen.Snd. A missing or unreadable RRN file gives the sentinel alone; a
// missing sound file leaves every name empty. Lines the table cannot hold
// (more than 1999 RRNs, an RRN of 0 or above 32767) are skipped, and a group
// above 40 or a sound above 99 reads as 0, each with a line in the error log;
// entries out of ascending order are put in order so the lookup stays sound.
void ReadRrnLstFromFile(SharedState& state, RrnTables& t);

// The two halves of ReadRrnLstFromFile, on the files' texts.
void ReadRrnText(SharedState& state, RrnTables& t, std::string_view text);
void ReadSoundText(RrnTables& t, std::string_view text);

// The file texts for entries 1..RrnCount and for sounds 1..99.
std::string RrnLstText(const RrnTables& t);
std::string SoundTableText(const RrnTables& t);
// Rewrite WorkDir's Quorlen.Rrn / Quorlen.Snd whole (temporary file and
// rename). Return 0 or the errno of the failure.
int WriteRrnLstToFile(SharedState& state, const RrnTables& t);
int WriteSoundTableToFile(SharedState& state, const RrnTables& t);

// The binary search over entries 1..count: whether rrn is there, and the last
// entry probed (the add-RRN dialog inserts near it).
struct RrnSearchResult {
  bool found = false;
  int lastProbe = 1;
};
RrnSearchResult SearchRrn(const RrnTypeArray& table, std::int16_t count, std::uint16_t rrn);

// What the RRN table says of one RRN.
struct RrnInfo {
  std::uint16_t group = 0;  // 0 when the RRN is not in the table
  std::uint16_t sound = 0;
  std::uint8_t alarmFlag = 0;
  bool found = false;
};

// Looks RRN up and changes nothing; tables that do not exist record
// "RrnToType" in ErrorLocation and find nothing. Allocation-free: it runs for
// every stored report and every record a filter tests.
RrnInfo LookupRrn(SharedState& state, const RrnTables& t, std::uint16_t RRN);
// The report group of RRN, 0 when the RRN is not in the table.
std::uint16_t RrnToType(SharedState& state, const RrnTables& t, std::uint16_t RRN);

}  // namespace quorlen
