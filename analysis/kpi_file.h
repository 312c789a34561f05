#pragma once
// The KPI files: WorkDir + "BHI/Kpi_" + yyyymmdd + ".TXT", one line per
// exchange and quarter hour, built from the text of a KPI slot that the
// statistics extraction filled with "KEY=value;" pieces.

#include <string>
#include <string_view>

namespace quorlen {

inline constexpr const char* kKpiHeader =
    "  Exchange Name ;   DateTime  ;  CallAtt ;   BHI    ;   VLROCC ;   C645   ;   C2016  ;   "
    "C3490  ;   C902   ;   C903   ;   C3632  ;   C3633  ;   C3759  ;   C759   ;   C625   ;   "
    "C626   ;";

// The record line (without line end): the name in 16 columns, ";", the first
// 14 characters of the slot text, then for every key the 10 characters after
// "KEY=" ("9999999999" when the key is missing), each followed by ";".
std::string KpiRecordLine(std::string_view exchangeName, std::string_view slotText);

// The day of a slot text: its first 8 characters when they are a date, else
// the fallback (the slot text comes from received reports).
std::string KpiFileDay(std::string_view slotText, std::string_view fallbackDay);

// Appends the record to the day's file, creating the folder and the file (with
// its header line) when missing. Returns 0 or the errno of the failure.
int WriteKpiRecord(const std::string& workDir, std::string_view exchangeName,
                   std::string_view slotText, std::string_view fallbackDay);

}  // namespace quorlen
