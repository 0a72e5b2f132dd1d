// orsanto-policy-template: writes the administrative template made from the
// table of settings into a folder, for a developer who changed the table:
//   wine orsanto-policy-template.exe Z:\path\to\source\tools\install\policy
#include <stdio.h>

#include "policy_template.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: orsanto-policy-template FOLDER (tools\\install\\policy of the source tree)\n");
        return 1;
    }
    if (!WritePolicyTemplate(argv[1])) {
        fwprintf(stderr, L"cannot write orsanto.admx and en-US\\orsanto.adml in %ls\n", argv[1]);
        return 1;
    }
    wprintf(L"written: %ls\\orsanto.admx, %ls\\en-US\\orsanto.adml\n", argv[1], argv[1]);
    return 0;
}
