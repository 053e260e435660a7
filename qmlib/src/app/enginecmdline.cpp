/*
 * Picks option values out of one command-line text. Each reader finds its option through
 * FindOption, steps over the option's own length and copies or converts what follows. No state is
 * kept between calls, so the readers can run in any order. A null command line reads like one
 * without the option.
 */
#include "app/enginecmdline.h"

#include <cstring>

// The result points into commandLine, so it is valid just as long as that text.
const char* FindOption(const char* commandLine, const char* option)
{
    if (!commandLine || !option)
        return nullptr;
    return std::strstr(commandLine, option);
}

// "options=a=1&b=2" gives (a, 1) and (b, 2). Repeated keys are kept as separate pairs, in the
// order of the text.
std::vector<std::pair<std::string, std::string>> ReadOptionPairs(const char* commandLine)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* at = FindOption(commandLine, "options=");
    if (!at)
        return pairs;
    std::string rest(at + std::strlen("options="));
    while (!rest.empty() && rest[0] != ' ')
    {
        size_t eq = rest.find('=');
        // The pairs read so far are still returned.
        if (eq == std::string::npos)
            break;
        std::string key = rest.substr(0, eq);
        rest = rest.substr(eq + 1);
        // "&" is looked for before the blank, so a value with a "&" after it may hold blanks: "a=x
        // y&b=2" gives "x y" for a.
        size_t end = rest.find('&');
        if (end == std::string::npos)
            end = rest.find(' ');
        std::string value;
        if (end == std::string::npos)
        {
            value = rest;
            rest.clear();
        }
        else
        {
            value = rest.substr(0, end);
            rest = rest.substr(end + 1);
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::string ReadCheatCode(const char* commandLine)
{
    const char* at = FindOption(commandLine, "--cheat");
    if (!at)
        return std::string();
    at += std::strlen("--cheat");
    // One separator character is skipped, but never the end of the text.
    if (*at == '\0')
        return std::string();
    // Whatever the character is, it goes: "--cheat=abc" and "--cheat abc" both give "abc".
    ++at;
    const char* end = std::strchr(at, ' ');
    return end ? std::string(at, end) : std::string(at);
}

// When the option is absent, folder keeps what the caller put in it.
bool ReadWorkingFolder(const char* commandLine, std::string& folder)
{
    const char* at = FindOption(commandLine, "-wd=");
    if (!at)
        return false;
    at += std::strlen("-wd=");
    const char* end;
    if (*at == '"')
    {
        ++at;
        // Without a closing quote the folder runs to the end of the text.
        end = std::strchr(at, '"');
    }
    else
        end = std::strchr(at, ' ');
    folder = end ? std::string(at, end) : std::string(at);
    return true;
}

uint32_t ReadHostWindow(const char* commandLine)
{
    const char* at = FindOption(commandLine, "-wnd=");
    if (!at)
        return 0;
    at += std::strlen("-wnd=");
    // As "%x" reads it: optional blanks, an optional "0x", then hexadecimal digits.
    while (*at == ' ' || *at == '\t')
        ++at;
    // at[1] is read just when at[0] is '0', so the look ahead never passes the terminating zero.
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
        at += 2;
    // "1F" goes 1, then 1 * 16 + 15 = 31. Above 0x0FFFFFFF another digit would overflow; once held
    // at the maximum, the value stays there.
    uint32_t value = 0;
    for (;; ++at)
    {
        char c = *at;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // A number too wide for a window id names no window: it is held at
        // the largest id instead of wrapping into another window's.
        value = value > (UINT32_MAX >> 4) ? UINT32_MAX : value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

std::string ReadHostProgram(const char* commandLine)
{
    const char* at = FindOption(commandLine, "-host=");
    if (!at)
        return std::string();
    at += std::strlen("-host=");
    // Quotes have no meaning here: a path with a blank is cut at the blank.
    std::string program;
    while (*at && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n' && program.size() < 259)
        program += *at++;
    return program;
}
