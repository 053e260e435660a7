// Readers of the run routine's command-line options. Options are found anywhere in
// the one command-line text by plain, case-sensitive substring search (first
// occurrence); these helpers read the values that follow them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Position of an option in the command line, or null when it does not occur.
const char* FindOption(const char* commandLine, const char* option);

// The "options=" pairs: key=value separated by "&"; a value without a following "&"
// ends at the first blank. Reading stops at a blank or at a pair without "=".
std::vector<std::pair<std::string, std::string>> ReadOptionPairs(const char* commandLine);

// "--cheat": the text one character after the option, cut before its first blank.
// Empty when the option ends the command line.
std::string ReadCheatCode(const char* commandLine);

// "-wd=": a folder in double quotes (may hold blanks) or up to the first blank.
// False when the option is absent.
bool ReadWorkingFolder(const char* commandLine, std::string& folder);

// "-wnd=": the host window as a hexadecimal number ("%x"); 0 when it reads none.
uint32_t ReadHostWindow(const char* commandLine);

// "-host=": the program that opens web pages for a hosted game, up to the first white
// space and at most 259 characters. Empty when absent.
std::string ReadHostProgram(const char* commandLine);
