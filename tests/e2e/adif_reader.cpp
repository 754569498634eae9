// Reads an ADIF file by the format's own rules and prints its QSOs, one a
// line: the fields in the order of the file as name=value, separated by
// "|". The header is free text that must not start with "<" and ends with
// <eoh>; a field is <name:length> or <name:length:type> followed by exactly
// length characters; a record ends with <eor>. Anything between a value and
// the next "<" must be blank, so a length that does not fit its value is
// caught. Exits 1 with a message on the first violation.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& why, std::size_t at) {
  std::cerr << "adif_reader: " << why << " at byte " << at << "\n";
  std::exit(1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void ExpectBlank(const std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) Fail("text outside a field", i);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: adif_reader FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail("cannot open the file", 0);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  if (text.empty() || text[0] == '<') Fail("no header text", 0);
  std::size_t eoh = Lower(text).find("<eoh>");
  if (eoh == std::string::npos) Fail("no <eoh>", 0);
  std::size_t at = eoh + 5;
  std::string record;
  int records = 0;
  for (;;) {
    std::size_t open = text.find('<', at);
    ExpectBlank(text, at, open == std::string::npos ? text.size() : open);
    if (open == std::string::npos) break;
    std::size_t close = text.find('>', open);
    if (close == std::string::npos) Fail("a tag without >", open);
    std::string tag = Lower(text.substr(open + 1, close - open - 1));
    if (tag == "eor") {
      std::cout << record << "\n";
      record.clear();
      ++records;
      at = close + 1;
      continue;
    }
    std::size_t colon = tag.find(':');
    if (colon == std::string::npos || colon == 0) Fail("a field without a length: <" + tag + ">", open);
    std::string name = tag.substr(0, colon);
    std::string rest = tag.substr(colon + 1);
    std::string lengthText = rest.substr(0, rest.find(':'));
    if (lengthText.empty() || lengthText.find_first_not_of("0123456789") != std::string::npos)
      Fail("a bad length in <" + tag + ">", open);
    std::size_t length = std::stoul(lengthText);
    if (close + 1 + length > text.size()) Fail("a value beyond the end of the file", close);
    std::string value = text.substr(close + 1, length);
    if (value.find('<') != std::string::npos) Fail("a value that swallows a tag: " + name, close);
    if (!record.empty()) record += "|";
    record += name + "=" + value;
    at = close + 1 + length;
  }
  if (!record.empty()) Fail("fields after the last <eor>", at);
  std::cerr << records << " records\n";
  return 0;
}
