// Runs beside a "qmlocale.dll" module: the module must load and order the
// engine's strings (byte order would put "B" before "a").
#include <cstdio>
#include <utility>

#include "files/platformutil.h"
#include "base/tstring.h"

int main()
{
    TDllCollateHandler* handler = TDllCollateHandler::Create();
    if (!handler)
    {
        fprintf(stderr, "qmlocale.dll did not load\n");
        return 1;
    }
    int failures = 0;
    if (!(handler->Compare("a", "B") < 0))
        ++failures;
    if (!(TString("a") < TString("B")))
        ++failures;
    if (!(TString("abc") == TString("ABC")))
        ++failures;
    TDllCollateHandler moved(std::move(*handler));
    delete handler; // the moved-from handler owns nothing any more
    if (!(moved.Compare("x", "X") == 0))
        ++failures;
    if (failures)
        fprintf(stderr, "%d collation checks failed\n", failures);
    return failures ? 1 : 0;
}
