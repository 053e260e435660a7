// cheatcode: prints the developer cheat code for one computer.
//
//   cheatcode <computerid>  < file-holding-the-key
//
// The game's encryption key is read from the first line of standard input, so
// it never stands on a command line (process lists, shell history). The code
// goes to standard output and nowhere else; the tester passes it to the game
// as its "cheatcode" setting.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/tplatform.h"

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == 0)
    {
        fprintf(stderr, "usage: %s <computerid>   (the encryption key on standard input)\n", argv[0]);
        return 2;
    }
    std::string key;
    if (!std::getline(std::cin, key))
        key.clear();
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    if (key.empty())
    {
        fprintf(stderr, "%s: no encryption key on standard input\n", argv[0]);
        return 2;
    }
    TString code = TPlatform::MakeDeveloperCheatCode(argv[1], TString(key.c_str()));
    printf("%s\n", code.CStr());
    return 0;
}
