// The EDI header as the operator fills it in: 31 text fields in the order of
// the form, where each is drawn and edited, and HEADER.DAT, the file that
// keeps fields 1-28 for the next contest (29 lines ended by CR LF; line 6 is
// always empty; the three remarks lines are not kept).
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace ediconvert {

inline constexpr int kHeaderFields = 31;
inline constexpr int kKeptFields = 28;  // the rest are the remarks
inline constexpr int kHeaderFileLines = 29;
inline constexpr std::string_view kHeaderFileName = "HEADER.DAT";

struct HeaderField {
  std::string_view label;  // empty: the field shares the label before it
  int labelX, labelY;      // 1-based screen position
  int valueX, valueY;
  int editorMax;  // characters the editor accepts; 0 for a menu field
  int fileLine;   // line of HEADER.DAT, 0 when not kept
  int readMax;    // characters taken back from that line
};

// Fields by number 1..31 at index 0..30.
inline constexpr std::array<HeaderField, kHeaderFields> HeaderFields{{
    {"CTest name :", 3, 2, 16, 2, 60, 1, 65},
    {"CTest date : YYYYMMDD until YYYYMMDD", 3, 3, 16, 3, 9, 2, 17},
    {"", 3, 3, 31, 3, 9, 3, 17},
    {"Callsign :", 3, 4, 14, 4, 14, 4, 14},
    {"WWLocator :", 37, 4, 49, 4, 6, 5, 6},
    {"Operating adr. :", 3, 5, 20, 5, 60, 7, 65},
    {"Operating adr. :", 3, 6, 20, 6, 60, 8, 65},
    {"Section :", 3, 7, 13, 7, 0, 9, 16},
    {"Band :", 37, 7, 45, 7, 0, 10, 10},
    {"Club call :", 3, 8, 15, 8, 14, 11, 65},
    {"Main oper. name :", 37, 8, 55, 8, 65, 12, 65},
    {"Main oper. call :", 3, 9, 21, 9, 14, 13, 14},
    {"Main oper.adr :", 3, 10, 19, 10, 60, 14, 65},
    {"Main oper.adr :", 3, 11, 19, 11, 60, 15, 65},
    {"Main oper.adr :", 3, 12, 19, 12, 60, 16, 65},
    {"Main oper.post-code :", 3, 13, 25, 13, 11, 17, 14},
    {"Main oper.city :", 37, 13, 55, 13, 15, 18, 35},
    {"Main oper.country :", 3, 14, 23, 14, 15, 19, 35},
    {"Main oper.phone-nr :", 37, 14, 58, 14, 20, 20, 20},
    {"Main oper.E-mail or BBS :", 3, 15, 29, 15, 20, 21, 35},
    {"Another oper. calls :", 3, 16, 25, 16, 14, 22, 14},
    {"Another oper. calls :", 3, 17, 25, 17, 14, 23, 14},
    {"TX :", 3, 18, 8, 18, 20, 24, 35},
    {"Power :", 37, 18, 45, 18, 14, 25, 14},
    {"RX :", 3, 19, 8, 19, 20, 26, 35},
    {"Ant :", 37, 19, 43, 19, 20, 27, 35},
    {"Ant height above ground :", 3, 20, 29, 20, 7, 28, 20},
    {"Ant height above see :", 37, 20, 60, 20, 7, 29, 20},
    {"Remarks :", 3, 21, 13, 21, 60, 0, 0},
    {"Remarks :", 3, 22, 13, 22, 60, 0, 0},
    {"Remarks :", 3, 23, 13, 23, 60, 0, 0},
}};
inline const HeaderField& FieldAt(int n) { return HeaderFields[static_cast<size_t>(n - 1)]; }

// Field numbers the program treats by name.
namespace field {
inline constexpr int Name = 1, FirstDate = 2, SecondDate = 3, Callsign = 4, Locator = 5;
inline constexpr int FirstAddress = 6, SecondAddress = 7, Section = 8, Band = 9, Club = 10;
inline constexpr int FirstRemark = 29, LastRemark = 31;
}  // namespace field

inline constexpr std::array<std::string_view, 2> SectionTexts{"Single operator", "Multi operator"};
inline constexpr std::array<std::string_view, 8> BandTexts{
    "50 MHz", "144 MHz", "432 MHz", "1,3 GHz", "2,3 GHz", "3,4 GHz", "5,7 GHz", "10 GHz"};

struct EdiHeader {
  std::array<std::string, kHeaderFields> values;  // field n at n - 1; all empty at start
  std::string& operator[](int n) { return values[static_cast<size_t>(n - 1)]; }
  const std::string& operator[](int n) const { return values[static_cast<size_t>(n - 1)]; }
};

// HEADER.DAT's bytes for fields 1-28, each value exactly as it stands.
std::string FormatHeaderFile(const EdiHeader& header);
// Fields 1-28 from HEADER.DAT's bytes, each cut at its read maximum; a line
// the file lacks gives an empty value. The remarks are left alone.
void ParseHeaderFile(std::string_view bytes, EdiHeader& header);

// False when HEADER.DAT is missing (the header is then unchanged).
bool LoadHeaderFile(EdiHeader& header);
// Written anew through a replace: an error leaves the old file whole.
void SaveHeaderFile(const EdiHeader& header);

}  // namespace ediconvert
