/* A collation module for the check: letters compare without regard to case. */
#include <ctype.h>

int qmCollate(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x && tolower(*x) == tolower(*y))
    {
        ++x;
        ++y;
    }
    return tolower(*x) - tolower(*y);
}
